#pragma once

// The catalogue the program starts from when no catalogue file exists (the
// two built-in documents), described once for every test that leans on it.

#include <QString>
#include <QStringList>

enum class TBuiltin { Favourites, Catalogue };

// Every entry of the two built-in documents, in document order. The path
// gives the entry's position: child indexes from the root, joined by ".".
// The attributes are those besides id and title, as the document holds them.
struct TBuiltinEntry {
    TBuiltin document;
    const char* path;
    bool site;
    const char* id;
    const char* title;
    const char* address;
    const char* attributes;
};
inline const TBuiltinEntry BuiltinEntries[] = {
    {TBuiltin::Favourites, "0", false, "{0c7dc23f-ad55-4e01-8aa8-02a3476b86f9}", "Favourites", "", "autoselect=T post= other= link="},
    {TBuiltin::Favourites, "0.0", false, "{DCC8A458-F555-4BE7-9DA3-A85A0362F7D8}", "Search Engines", "", "autoselect=T post= other= link="},
    {TBuiltin::Favourites, "0.0.0", true, "{54D7174B-75E6-4BAC-88DB-9630739651BC}", "Google", "http://www.google.com/search?hl=en&q=seekTerm", "autoselect=T post= other= link="},
    {TBuiltin::Favourites, "0.0.1", true, "{8E786283-B7C8-44B4-B493-7733C8E93810}", "AllTheWeb", "http://www.alltheweb.com/search?cat=web&cs=utf-8&l=any&q=seekTerm", "autoselect=T post= other= link="},
    {TBuiltin::Favourites, "0.0.2", true, "{BEEF5265-7F68-41E0-8F7C-EA603F1C190F}", "Excite", "http://www.excite.com/info.xcite/search/web/seekTerm", "autoselect=T post= other= link="},
    {TBuiltin::Catalogue, "0", false, "{39585A0C-E19C-4C1D-9180-07BBC8E894F4}", "Search Engines", "", "autoselect=T"},
    {TBuiltin::Catalogue, "0.0", true, "{00820B3E-5758-47DA-92BF-746004AC9F91}", "Google", "http://www.google.com/search?hl=en&q=seekTerm", "autoselect=T"},
    {TBuiltin::Catalogue, "0.1", true, "{63860181-F8CE-41C6-B294-C45F4A3957EC}", "AllTheWeb", "http://www.alltheweb.com/search?cat=web&cs=utf-8&l=any&q=seekTerm", "autoselect=T"},
    {TBuiltin::Catalogue, "0.2", true, "{B099F5ED-5B45-4760-BD0F-F06660179A63}", "Excite", "http://www.excite.com/info.xcite/search/web/seekTerm", "autoselect=T"},
    {TBuiltin::Catalogue, "0.3", true, "{27F00700-636C-4D89-9F58-065F5141BC37}", "HotBot", "http://www.hotbot.com/?query=seekTerm", "autoselect=T"},
    {TBuiltin::Catalogue, "0.4", true, "{0F1629F6-8376-4182-8CCC-6381E04A8189}", "AltaVista", "http://www.altavista.com/sites/search/web?q=seekTerm&kl=XX&pg=q", "autoselect=T"},
    {TBuiltin::Catalogue, "0.5", true, "{4DE57A4D-54BC-4931-95B4-F4AF935DEE9C}", "Teoma", "http://www.teoma.com/search?q=seekTerm&qcat=1&qsrc=0", "autoselect=T"},
    {TBuiltin::Catalogue, "0.6", true, "{C5E46942-8034-4BF8-BDDF-235F0788C2C6}", "Eurekster", "http://search.eurekster.com/search?p=Q&ts=e&sGroupKey=&w=seekTerm&src=web", "autoselect=T"},
    {TBuiltin::Catalogue, "0.7", true, "{556686AE-1D26-44C6-BD3B-CDFF02A1A157}", "MSN Search", "http://search.msn.com/results.asp?RS=CHECKED&FORM=MSNH&v=1&q=seekTerm", "autoselect=T"},
    {TBuiltin::Catalogue, "0.8", true, "{CFB25E3B-631A-4E0C-B655-7CA82DECAC7E}", "Gigablast", "http://www.gigablast.com/search?k7h=318064&q=seekTerm", "autoselect=T"},
    {TBuiltin::Catalogue, "0.9", true, "{C5067CDF-FF99-4849-B7B1-0038EBF03D73}", "Netscape Search", "http://search.netscape.com/ns/search?fromPage=NSCPIndex&query=seekTerm&x=16&y=11", "autoselect=T"},
    {TBuiltin::Catalogue, "0.10", true, "{3403DCDF-FD15-4581-8809-FCB2EF24AFDE}", "LookSmart", "http://search.looksmart.com/r_search?look=&pin=417305x9c2e80b5d17a64fe093&key=seekTerm", "autoselect=T"},
    {TBuiltin::Catalogue, "0.11", true, "{B8CC9232-6C6C-4076-84A8-56E017E11FE2}", "Lycos", "http://search.lycos.com/main/default.asp?lpv=1&loc=searchhp&query=seekTerm", "autoselect=T"},
    {TBuiltin::Catalogue, "0.12", true, "{F00E170A-ABBB-4065-9B8D-66869E5AC85E}", "Ask Jeeves", "http://www.ask.com/main/askjeeves.asp?ask=seekTerm&o=0", "autoselect=T"},
    {TBuiltin::Catalogue, "0.13", true, "{E53C609F-33DB-49F2-8A76-CE57E8242982}", "AOL Search", "http://search.aol.com/dirsearch.adp?start=&from=topsearchbox.%2Findex.adp&query=seekTerm", "autoselect=T"},
    {TBuiltin::Catalogue, "0.14", true, "{9DFD6518-12B4-474B-BD72-766DC108792A}", "Yahoo!", "http://search.yahoo.com/search?p=seekTerm&csz=&ei=UTF-8&fr=FP-tab-web-t&cop=mss&tab=&toggle=1", "autoselect=T"},
    {TBuiltin::Catalogue, "0.15", true, "{824DAE96-41CC-4115-96E1-17CFC799B09B}", "Snap", "http://www.snap.com/search.php?query=seekTerm&f=1", "autoselect=T"},
    {TBuiltin::Catalogue, "0.16", true, "{0173FEBE-594E-4135-9BBA-270C72702755}", "Open Directory", "http://search.dmoz.org/cgi-bin/search?search=seekTerm", "autoselect=T"},
    {TBuiltin::Catalogue, "0.17", true, "{353BC405-E692-4D8A-AC94-C46A0B83B8F2}", "Search.com", "http://www.search.com/search/rslt_default.asp?vt=all&query=seekTerm&type=web", "autoselect=T"},
    {TBuiltin::Catalogue, "0.18", true, "{065867E7-0F3F-4AE6-AF91-608EA0668B57}", "Kanoodle", "http://www.kanoodle.com/return.cool?query=seekTerm", "autoselect=T"},
    {TBuiltin::Catalogue, "0.19", true, "{7B83F274-B885-4F6B-B328-2C09F04FFC0A}", "iWon", "http://www.iwon.com/commerce/multisearch.jsp?searchfor=seekTerm&symbol_search_select=short&alias=%2Falias%2Fsearch&type=on", "autoselect=T"},
};

// How many engines (sites) a built-in document holds.
inline int BuiltinEngineCount(TBuiltin document)
{
    int count = 0;
    for (const TBuiltinEntry& e : BuiltinEntries)
        if (e.document == document && e.site) ++count;
    return count;
}

// How many nodes (sections and sites) a built-in document holds.
inline int BuiltinNodeCount(TBuiltin document)
{
    int count = 0;
    for (const TBuiltinEntry& e : BuiltinEntries)
        if (e.document == document) ++count;
    return count;
}

// The titles of one document's entries directly below `parentPath` ("" for
// the top level), in order.
inline QStringList BuiltinTitles(TBuiltin document, const QString& parentPath)
{
    QStringList titles;
    for (const TBuiltinEntry& e : BuiltinEntries) {
        const QString path = QString::fromLatin1(e.path);
        const qsizetype dot = path.lastIndexOf(u'.');
        if (e.document == document && (dot < 0 ? QString() : path.left(dot)) == parentPath)
            titles << QString::fromUtf8(e.title);
    }
    return titles;
}

// The built-in Favourites as the tests' shape() writes a tree:
// "Favourites[Search Engines[Google,AllTheWeb,Excite]]".
inline QString BuiltinFavouritesShape()
{
    return QStringLiteral("Favourites[Search Engines[%1]]").arg(BuiltinTitles(TBuiltin::Favourites, QStringLiteral("0.0")).join(u','));
}
