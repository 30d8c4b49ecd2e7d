#pragma once
// Reading a cell aloud. The grid's owner speaks through a TSpeaker: TQtSpeaker over the system's
// text-to-speech engine (Qt TextToSpeech), or a fake in tests. When no speech engine is installed
// the command says so and does nothing else.

#include <cstdint>
#include <memory>

#include "platform/types.h"

class QTextToSpeech;

namespace phrasel {

class TQBAdvStringGrid;
class TTMSStylableForm;

class TSpeaker {
public:
    virtual ~TSpeaker() = default;
    // A speech engine is there to speak.
    virtual bool Available() = 0;
    // Speaks the text and returns when it has been spoken.
    virtual void Say(UnicodeStringView text) = 0;
};

// The system's default text-to-speech engine, opened on first use.
class TQtSpeaker : public TSpeaker {
public:
    TQtSpeaker();
    ~TQtSpeaker() override;
    bool Available() override;
    void Say(UnicodeStringView text) override;

private:
    void Open();
    bool fOpened = false;
    // Shared only so that a build without Qt TextToSpeech needs no complete type.
    std::shared_ptr<QTextToSpeech> fSpeech;
};

// Speaks line when it is not empty. Without a speech engine the user is told so (owner's box) and
// nothing else happens. True when the line was spoken.
bool SpeakALine(UnicodeStringView line, TSpeaker& speaker, TTMSStylableForm* owner = nullptr);
// Speaks the text of cell (C, R) of the grid (SpokenCellText, grid/grid_printing.h).
bool SpeakALine(TQBAdvStringGrid& grid, int32_t C, int32_t R, TSpeaker& speaker);

} // namespace phrasel
