#pragma once

// The documents that stand in when a catalogue file is absent or unreadable.
extern const char* const FavouritesDefault;
extern const char* const CatalogueDefault;
