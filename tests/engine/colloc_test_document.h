#pragma once
// A document for the collocates of lines and rows made by hand in the engine tests.

#include "engine/collocates.h"
#include "tests/engine/conc_test_lines.h"
#include "text/search_words.h"

namespace phrasel::testing {

class TFakeCollocDocument : public TFakeConcDocument, public TCollocateDocumentFace {
public:
    TConcSettingsRec32& Settings() override { return settings; }
    TSearchWordItems& DocumentSearchWords() override { return search_words; }
    bool UsingLemmaList() const override { return using_lemmas; }
    bool UsingStopList() const override { return using_stops; }
    uint16_t TextCodepage() const override { return 1252; }
    uint32_t TextLCID() const override { return lcid; }

    TSearchWordItems search_words;
    bool using_stops = false;
};

} // namespace phrasel::testing
