/*
 * Holds two built-in XML documents as UTF-8 C strings, each a root sites element holding section
 * elements that in turn hold site elements. Every section and site element carries id, title and
 * autoselect attributes, and the text of each site is an address containing the token seekTerm.
 * loadFallback in the catalogue loader parses them with load_string when a file is missing or
 * unreadable. When TCatalogueFiles::Load uses one, its serialised form becomes that file's merge
 * base. Because they are parsed as XML, every ampersand in an address is written as &amp; and
 * reaches the tree as a single '&'.
 */
#include "catalogue/BuiltinDocuments.h"

// Every "&" of an address is written as "&amp;" inside the documents.

const char* const FavouritesDefault =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<sites>"
    "<section id=\"{0c7dc23f-ad55-4e01-8aa8-02a3476b86f9}\" title=\"Favourites\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"
    "<section id=\"{DCC8A458-F555-4BE7-9DA3-A85A0362F7D8}\" title=\"Search Engines\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"
    "<site id=\"{54D7174B-75E6-4BAC-88DB-9630739651BC}\" title=\"Google\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">http://www.google.com/search?hl=en&amp;q=seekTerm</site>"
    "<site id=\"{8E786283-B7C8-44B4-B493-7733C8E93810}\" title=\"AllTheWeb\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">http://www.alltheweb.com/search?cat=web&amp;cs=utf-8&amp;l=any&amp;q=seekTerm</site>"
    "<site id=\"{BEEF5265-7F68-41E0-8F7C-EA603F1C190F}\" title=\"Excite\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">http://www.excite.com/info.xcite/search/web/seekTerm</site>"
    "</section>"
    "</section>"
    "</sites>";

// FavouritesDefault has one outer section nesting a second section of three sites, and its
// elements also carry empty post, other and link attributes. This document instead has a single
// section of twenty sites, with only id, title and autoselect on each element. Its ids are braced
// and upper-case, the form NewId produces, while the outer favourites section's id is lower-case.
// The "%2F" sequences in some addresses are not XML escapes and pass through parsing unchanged.
const char* const CatalogueDefault =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<sites>"
    "<section id=\"{39585A0C-E19C-4C1D-9180-07BBC8E894F4}\" title=\"Search Engines\" autoselect=\"T\">"
    "<site id=\"{00820B3E-5758-47DA-92BF-746004AC9F91}\" title=\"Google\" autoselect=\"T\">http://www.google.com/search?hl=en&amp;q=seekTerm</site>"
    "<site id=\"{63860181-F8CE-41C6-B294-C45F4A3957EC}\" title=\"AllTheWeb\" autoselect=\"T\">http://www.alltheweb.com/search?cat=web&amp;cs=utf-8&amp;l=any&amp;q=seekTerm</site>"
    "<site id=\"{B099F5ED-5B45-4760-BD0F-F06660179A63}\" title=\"Excite\" autoselect=\"T\">http://www.excite.com/info.xcite/search/web/seekTerm</site>"
    "<site id=\"{27F00700-636C-4D89-9F58-065F5141BC37}\" title=\"HotBot\" autoselect=\"T\">http://www.hotbot.com/?query=seekTerm</site>"
    "<site id=\"{0F1629F6-8376-4182-8CCC-6381E04A8189}\" title=\"AltaVista\" autoselect=\"T\">http://www.altavista.com/sites/search/web?q=seekTerm&amp;kl=XX&amp;pg=q</site>"
    "<site id=\"{4DE57A4D-54BC-4931-95B4-F4AF935DEE9C}\" title=\"Teoma\" autoselect=\"T\">http://www.teoma.com/search?q=seekTerm&amp;qcat=1&amp;qsrc=0</site>"
    "<site id=\"{C5E46942-8034-4BF8-BDDF-235F0788C2C6}\" title=\"Eurekster\" autoselect=\"T\">http://search.eurekster.com/search?p=Q&amp;ts=e&amp;sGroupKey=&amp;w=seekTerm&amp;src=web</site>"
    "<site id=\"{556686AE-1D26-44C6-BD3B-CDFF02A1A157}\" title=\"MSN Search\" autoselect=\"T\">http://search.msn.com/results.asp?RS=CHECKED&amp;FORM=MSNH&amp;v=1&amp;q=seekTerm</site>"
    "<site id=\"{CFB25E3B-631A-4E0C-B655-7CA82DECAC7E}\" title=\"Gigablast\" autoselect=\"T\">http://www.gigablast.com/search?k7h=318064&amp;q=seekTerm</site>"
    "<site id=\"{C5067CDF-FF99-4849-B7B1-0038EBF03D73}\" title=\"Netscape Search\" autoselect=\"T\">http://search.netscape.com/ns/search?fromPage=NSCPIndex&amp;query=seekTerm&amp;x=16&amp;y=11</site>"
    "<site id=\"{3403DCDF-FD15-4581-8809-FCB2EF24AFDE}\" title=\"LookSmart\" autoselect=\"T\">http://search.looksmart.com/r_search?look=&amp;pin=417305x9c2e80b5d17a64fe093&amp;key=seekTerm</site>"
    "<site id=\"{B8CC9232-6C6C-4076-84A8-56E017E11FE2}\" title=\"Lycos\" autoselect=\"T\">http://search.lycos.com/main/default.asp?lpv=1&amp;loc=searchhp&amp;query=seekTerm</site>"
    "<site id=\"{F00E170A-ABBB-4065-9B8D-66869E5AC85E}\" title=\"Ask Jeeves\" autoselect=\"T\">http://www.ask.com/main/askjeeves.asp?ask=seekTerm&amp;o=0</site>"
    "<site id=\"{E53C609F-33DB-49F2-8A76-CE57E8242982}\" title=\"AOL Search\" autoselect=\"T\">http://search.aol.com/dirsearch.adp?start=&amp;from=topsearchbox.%2Findex.adp&amp;query=seekTerm</site>"
    "<site id=\"{9DFD6518-12B4-474B-BD72-766DC108792A}\" title=\"Yahoo!\" autoselect=\"T\">http://search.yahoo.com/search?p=seekTerm&amp;csz=&amp;ei=UTF-8&amp;fr=FP-tab-web-t&amp;cop=mss&amp;tab=&amp;toggle=1</site>"
    "<site id=\"{824DAE96-41CC-4115-96E1-17CFC799B09B}\" title=\"Snap\" autoselect=\"T\">http://www.snap.com/search.php?query=seekTerm&amp;f=1</site>"
    "<site id=\"{0173FEBE-594E-4135-9BBA-270C72702755}\" title=\"Open Directory\" autoselect=\"T\">http://search.dmoz.org/cgi-bin/search?search=seekTerm</site>"
    "<site id=\"{353BC405-E692-4D8A-AC94-C46A0B83B8F2}\" title=\"Search.com\" autoselect=\"T\">http://www.search.com/search/rslt_default.asp?vt=all&amp;query=seekTerm&amp;type=web</site>"
    "<site id=\"{065867E7-0F3F-4AE6-AF91-608EA0668B57}\" title=\"Kanoodle\" autoselect=\"T\">http://www.kanoodle.com/return.cool?query=seekTerm</site>"
    "<site id=\"{7B83F274-B885-4F6B-B328-2C09F04FFC0A}\" title=\"iWon\" autoselect=\"T\">http://www.iwon.com/commerce/multisearch.jsp?searchfor=seekTerm&amp;symbol_search_select=short&amp;alias=%2Falias%2Fsearch&amp;type=on</site>"
    "</section>"
    "</sites>";
