/*
 * Builds the text a grid cell shows for a stored concordance line, and keeps the places of its
 * words and tags in step with that text. PrepareLineDisplay takes the line's record into the list,
 * then a preparation object gathers words, context words and tags, deletes hidden tags and, on
 * request, cuts to the sentence or masks what lies outside a tag string. For text-only output,
 * markers are inserted next and the node is centred last. The steps share the list's Srt_Pos_info,
 * SortAndTagPosList and last_PhraselEntryRec: the first two hold 1-based places, while the
 * record's midpoint and tag positions are 0-based. An edit that shifts characters after the
 * gathering must go through MovePositions, or later steps work on the wrong characters.
 */
#include "engine/line_display.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/conc_entry.h"
#include "engine/line_helpers.h"
#include "engine/tag_positions.h"
#include "platform/charkinds.h"
#include "platform/markup_strings.h"
#include "platform/settings_library.h"

namespace phrasel {

namespace {

constexpr char16_t kEllipsis = u'\u2026';

// The kinds of the character at text[i] (a whole surrogate pair) and its width in units.
uint16_t KindsAt(UnicodeStringView text, size_t i, size_t& width, uint32_t lcid) {
    char32_t cp = text[i];
    width = 1;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // D835 DC00 gives 0x10000 + (0x35 << 10) + 0 = 0x1D400. A surrogate without its partner is
        // looked up as it stands, with width 1.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
        width = 2;
    }
    return CharKindsOf(cp, lcid);
}

// The units of the run of letters and digits that starts at 0-based index i.
int32_t LetterDigitRun(UnicodeStringView text, int64_t i, uint32_t lcid) {
    // Callers pass a 1-based place less 1, so a place of 0 arrives here as -1 and has no run. An
    // index at or past the end also gives 0, since the loop does not start.
    if (i < 0)
        return 0;
    size_t j = static_cast<size_t>(i);
    while (j < text.size()) {
        size_t width = 1;
        if ((KindsAt(text, j, width, lcid) & (C1_ALPHA | C1_DIGIT)) == 0)
            break;
        j += width;
    }
    return static_cast<int32_t>(j - std::min(static_cast<size_t>(i), j));
}

// Places are calculated in wider integers but stored in 16-bit fields; a value out of range stops
// at the limit instead of wrapping to the other sign.
int16_t ToInt16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// The places of the prepared line move when characters go out of the text or come into it:
// every position that move maps elsewhere changes, in the list's Srt_Pos_info, its merged records
// (words keep their ends: a word partly deleted gets shorter) and the working record's midpoint
// and tag positions. move takes and answers 1-based indexes.
template <class TMove> void MovePositions(TConcordanceList& list, TMove move) {
    for (TSortInfoRec& w : list.Srt_Pos_info) {
        // The old start is kept because the word's end must be mapped from it after start_position
        // has been overwritten. With 2 characters deleted at 12, a word at 10 of length 5 keeps
        // its start, its end goes from 15 to 13, and its length becomes 3.
        const int32_t start = w.start_position;
        w.start_position = ToInt16(move(start));
        if (w.word_length > 0)
            w.word_length = ToInt16(std::max<int64_t>(0, move(start + w.word_length) - w.start_position));
    }
    TSortAndTagMergedList& merged = list.SortAndTagPosList;
    for (int32_t i = 0; i < merged.Count(); ++i) {
        TSortAndTagMergedRec r = merged.GetMergedRec(i);
        const int32_t start = r.string_position;
        r.string_position = move(start);
        // Tag records move but keep their lengths; HideTags sets those itself.
        if (!r.isATag && r.words_length > 0)
            r.words_length = std::max(0, move(start + r.words_length) - r.string_position);
        merged.PutMergedRec(i, r);
    }
    TPhraselEntryRec& rec = list.last_PhraselEntryRec;
    // The midpoint is 0-based and move works on 1-based places, hence the 1 added before and taken
    // off after. The tag positions below are treated the same way.
    rec.midpoint = ToInt16(move(rec.midpoint + 1) - 1);
    if (TTagPositionsList* tags = rec.TagPositionsIfAny()) {
        for (int32_t i = 0; i < tags->Count(); ++i) {
            TTagPositionRec t = tags->GetTagPositionRec(i);
            t.Settag_position(ToInt16(move(t.tag_position() + 1) - 1));
            tags->PutTagPositionRec(i, t);
        }
    }
}

// d characters from 1-based index p went out of the text: later positions move back by d, those
// inside the deleted span go to p, earlier ones stay.
void PositionsAfterDeletion(TConcordanceList& list, int32_t p, int32_t d) {
    // With p = 5 and d = 3, places up to 5 stay, 6 to 8 become 5, and 9 becomes 6. A word wholly
    // inside the deleted span thus ends with length 0.
    MovePositions(list, [p, d](int32_t q) { return q > p ? std::max(p, q - d) : q; });
}

// n characters came in before 1-based index p: positions from p on move forward by n.
void PositionsAfterInsertion(TConcordanceList& list, int32_t p, int32_t n) {
    // A place equal to p moves too, so a word that starts where a marker is inserted still points
    // at its own first letter, after the marker.
    MovePositions(list, [p, n](int32_t q) { return q >= p ? q + n : q; });
}

// The work of PrepareLineDisplay on one line.
class TLinePreparation {
public:
    // Only references are kept, and fRec is the list's working record. That record must hold the
    // line's data before CollectWordsAndTags runs, and text must outlive this object.
    TLinePreparation(TConcordanceList& list, TConcordanceEntry& line, UnicodeString& text, uint8_t display,
                     uint8_t hide)
        : fList(list), fLine(line), fRec(list.last_PhraselEntryRec), fText(text), fDisplay(display), fHide(hide),
          fLCID(list.LCID()) {}

    // The order matters: tags are attached to words by the places CollectWords has stored, and
    // attaching a tag to the node changes the midpoint from which words and context words are
    // placed. trimmed_length is the text's length without trailing blanks; tags that start there
    // or later are left out.
    void CollectWordsAndTags(int32_t trimmed_length) {
        fList.SortAndTagPosList.Clear();
        CollectWords();
        CollectContextWords();
        CollectTags(trimmed_length);
        TSortAndTagMergedList& merged = fList.SortAndTagPosList;
        merged.SortEm();
        if (fTagsAtNode > 1) {
            // More than one tag at the node: markup of the node keeps only its first tag.
            for (int32_t i = 0; i < merged.Count(); ++i) {
                TSortAndTagMergedRec r = merged.GetMergedRec(i);
                if (r.isATag && r.span_lugar == kSpanNode && r.tag_number == kTagNumberNotATagFileTag &&
                    r.end_of_first_tag > 0) {
                    // For "<b><i>" the tag length 6 becomes 3, the length of "<b>". Where no ">"
                    // was found, end_of_first_tag is -1 and the record stays as it is.
                    r.tag_length = r.end_of_first_tag;
                    merged.PutMergedRec(i, r);
                }
            }
        }
        if (fTagsAtNode > 0) {
            // The node's records show the node as it stands after its tags.
            const TSortInfoRec& node = fList.Srt_Pos_info[kSpanNode];
            // The node's records were added before AttachTagToWord moved the node's start in
            // Srt_Pos_info, so they still hold the old place and length.
            for (int32_t i = 0; i < merged.Count(); ++i) {
                TSortAndTagMergedRec r = merged.GetMergedRec(i);
                if (!r.isATag && r.span_lugar == kSpanNode) {
                    r.string_position = node.start_position;
                    r.words_length = node.word_length;
                    merged.PutMergedRec(i, r);
                }
            }
            // The node's records may have changed place, so the list is sorted again before the
            // tags are hidden.
            merged.SortEm();
        }
        HideTags();
    }

    // Characters that belong to shown tags.
    std::vector<bool> ShownTagCharacters() const {
        // One flag per UTF-16 unit of the text as it is now. The flags fit only until characters
        // shift, so they are taken after hidden tags have left the text.
        std::vector<bool> marked(fText.size(), false);
        for (const TSortAndTagMergedRec& r : fList.SortAndTagPosList.Records()) {
            if (!r.isATag || !r.tag_to_show || r.tag_length <= 0)
                continue;
            const int64_t from = std::max<int64_t>(0, r.string_position - 1);
            const int64_t to = std::min<int64_t>(static_cast<int64_t>(fText.size()), from + r.tag_length);
            for (int64_t i = from; i < to; ++i)
                marked[static_cast<size_t>(i)] = true;
        }
        return marked;
    }

    // Looks outwards from the node for the nearest sentence end on each side; a side without one
    // stays whole. In "One. Two hit. Next" with midpoint 9, indexes 0 to 3 become spaces and the
    // text is cut to 14 characters, just before "Next".
    void CutToSentence() {
        const std::vector<bool> marked = ShownTagCharacters();
        const int64_t size = static_cast<int64_t>(fText.size());
        const int64_t midpoint = std::clamp<int64_t>(fRec.midpoint, 0, size);
        bool found_start = false;
        bool found_end = false;
        for (int64_t j = midpoint - 1; j >= 0; --j) {
            if (SentenceEndsAt(j, marked) >= 0) {
                // The characters are blanked, not erased, so the midpoint and the collected places
                // stay right without a move.
                std::fill(fText.begin(), fText.begin() + j + 1, u' ');
                found_start = true;
                break;
            }
        }
        for (int64_t j = midpoint; j < size; ++j) {
            const int64_t next = SentenceEndsAt(j, marked);
            if (next >= 0) {
                // Cutting the end shifts nothing, but places beyond it are kept, so later code
                // must expect places past the end of the text.
                fText.resize(static_cast<size_t>(next));
                found_end = true;
                break;
            }
        }
        fLine.found_both_ends_of_sentence = found_start && found_end;
    }

    // Changes nothing when a string is empty, when the node stands at the very start, or when
    // either string is not found. The two strings themselves stay visible. Visible characters are
    // replaced one for one and blanks are kept, so no place moves.
    void MaskOutsideTagStrings(UnicodeStringView on, UnicodeStringView off) {
        if (on.empty() || off.empty() || fRec.midpoint <= 0)
            return;
        // The last "on" string that begins before the node, then the first "off" string from it.
        const size_t on_at = fText.rfind(on, static_cast<size_t>(fRec.midpoint) - 1);
        if (on_at == UnicodeString::npos)
            return;
        const size_t off_at = fText.find(off, on_at);
        if (off_at == UnicodeString::npos)
            return;
        for (size_t i = 0; i < on_at; ++i)
            if (fText[i] > u' ')
                fText[i] = kEllipsis;
        for (size_t i = off_at + off.size(); i < fText.size(); ++i)
            if (fText[i] > u' ')
                fText[i] = kEllipsis;
    }

private:
    // The stages' position codes: a word stage in use, else none.
    std::array<int32_t, kConcSortStages> StagePositions() const {
        const TConcSettingsRec32& settings = fList.Document().Settings();
        std::array<int32_t, kConcSortStages> positions{};
        // The first stage is always in use; the third only after the second.
        const bool used[kConcSortStages] = {true, settings.sort_stage_used(1),
                                            settings.sort_stage_used(1) && settings.sort_stage_used(2)};
        for (int32_t s = 0; s < kConcSortStages; ++s) {
            const int32_t code = settings.sort_codes(s);
            // A stage that sorts by something other than a word position has a code above
            // kConcSortWordR5 and marks no word.
            positions[static_cast<size_t>(s)] =
                used[s] && code <= kConcSortWordR5 ? SortSpanFromSort(code) : kNoSortStagePosition;
        }
        return positions;
    }

    // Fills Srt_Pos_info for the position codes and adds the records by which words are marked.
    // One word can get two records, for example one as the node and one as a sort stage.
    void CollectWords() {
        const std::array<int32_t, kConcSortStages> stages = StagePositions();
        const bool highlighting = fList.HighlightRec.active;
        TSpanPosSet highlighted;
        if (highlighting) {
            fList.HighlightCount(fLine);
            highlighted = fLine.HighlightSpanPositions();
        }
        // The array belongs to the list and still holds the places of the line prepared before.
        fList.Srt_Pos_info.fill(TSortInfoRec{});
        fLowest = -1;
        fHighest = -1;
        TSortAndTagMergedList& merged = fList.SortAndTagPosList;
        for (int32_t c = kSpanLowest; c < kSpanHighest; ++c) {
            TSortInfoRec w = SortInfoOfCode(fRec, c);
            // From here on the word's place is a 1-based index into the text, the form
            // MovePositions and the merged records work with.
            w.start_position = ToInt16(OneBasedLineIndex(fRec.midpoint, w.start_position));
            fList.Srt_Pos_info[static_cast<size_t>(c)] = w;
            // fLowest and fHighest are the codes of the words standing furthest left and right in
            // the text, judged by place and not by code number. AttachTagToWord searches between
            // them. Codes without a word are passed over.
            if (w.word_length > 0) {
                if (fLowest < 0 || w.start_position < fList.Srt_Pos_info[static_cast<size_t>(fLowest)].start_position)
                    fLowest = c;
                if (fHighest < 0 ||
                    w.start_position > fList.Srt_Pos_info[static_cast<size_t>(fHighest)].start_position)
                    fHighest = c;
            }
            TSortAndTagMergedRec r;
            r.string_position = w.start_position;
            r.span_lugar = static_cast<uint8_t>(c);
            r.words_length = w.word_length;
            r.barrier = w.barrier;
            auto add = [&](uint8_t category) {
                r.category = category;
                merged.Add(r);
            };
            if (highlighting) {
                if (highlighted.test(static_cast<size_t>(c)))
                    add(kCategoryHighlight);
                // While highlighting, the node gets its own record only if nothing in the line is
                // highlighted; a highlighted node has the highlight record instead.
                if (c == kSpanNode && highlighted.none())
                    add(kCategoryNode);
            } else if (c == kSpanNode) {
                add(kCategoryNode);
            }
            if (w.word_length > 0) {
                for (int32_t s = 0; s < kConcSortStages; ++s) {
                    if (stages[static_cast<size_t>(s)] == c) {
                        add(static_cast<uint8_t>(kCategoryFirstSortStage + s));
                        // If several stages sort by the same word, the earliest one marks it: with
                        // stages 1 and 3 both on L1, L1 gets the first stage's category.
                        break;
                    }
                }
            }
        }
        // With no word in the line, the search for a tag's word is narrowed to the node.
        if (fLowest < 0)
            fLowest = fHighest = kSpanNode;
    }

    // Must run before CollectTags: the places are worked out from fRec.midpoint, which moves when
    // a tag is attached to the node.
    void CollectContextWords() {
        for (const TSortInfoRec& w : fRec.other_context_words.Items()) {
            TSortAndTagMergedRec r;
            r.category = kCategoryContextWord;
            r.string_position = OneBasedLineIndex(fRec.midpoint, w.start_position);
            r.words_length = w.word_length;
            r.barrier = w.barrier;
            fList.SortAndTagPosList.Add(r);
        }
    }

    void CollectTags(int32_t trimmed_length) {
        const TTagPositionsList* tags = fRec.TagPositionsIfAny();
        if (!tags)
            return;
        // The tags up to the first one beyond the text.
        int32_t taken = 0;
        // Stops at the first tag beyond the text, so it relies on the tag list being in order of
        // position.
        while (taken < tags->Count() && tags->GetTagPositionRec(taken).tag_position() <= trimmed_length)
            ++taken;
        // The tag before the node: the last markup tag after the start of L1 that ends before the node.
        const TSortInfoRec& l1 = fList.Srt_Pos_info[kSpanNode - 1];
        // Without a word at L1 the limit is 0, so markup anywhere before the node can qualify.
        const int32_t l1_start = l1.word_length > 0 ? l1.start_position : 0;
        const int32_t node_start = fList.Srt_Pos_info[kSpanNode].start_position;
        int32_t before_node = -1;
        for (int32_t i = 0; i < taken; ++i) {
            const TTagPositionRec t = tags->GetTagPositionRec(i);
            const int32_t at = t.tag_position() + 1;
            // A tag may touch the node but not reach into it: one at 17 of length 3 ends at 20 and
            // fits before a node at 20. Later matches replace earlier ones, which leaves the
            // nearest.
            if (t.tag_number() == kTagNumberNotATagFileTag && t.used_length() > 0 && at > l1_start &&
                at + t.used_length() <= node_start)
                before_node = i;
        }
        const bool hide_others = (fDisplay & kDisplayHideTagFileTags) != 0;
        const bool colour_tags = fList.Document().LinesHaveColourTags();
        int32_t from_code = fLowest;
        for (int32_t i = 0; i < taken; ++i) {
            const TTagPositionRec t = tags->GetTagPositionRec(i);
            if (t.used_length() <= 0 || t.tag_position() >= trimmed_length)
                continue;
            TSortAndTagMergedRec r;
            r.isATag = true;
            r.is_pre_SW_EMPTY = i == before_node;
            r.tag_length = t.used_length();
            r.string_position = t.tag_position() + 1;
            r.tag_number = t.tag_number();
            r.tag_to_show = TagKindShown(r.tag_number, fHide, hide_others);
            // The tag before the node is not offered to a word, so it neither moves the node's
            // start nor counts in fTagsAtNode.
            if (!r.is_pre_SW_EMPTY) {
                const int32_t code = AttachTagToWord(r, from_code);
                // The search for the next tag's word starts after the word just used, so a word
                // takes one tag. The node is the exception and can take several in turn.
                if (code >= 0)
                    from_code = code == kSpanNode ? code : code + 1;
            } else {
                fRec.showing_empty_tag_by_SW = r.tag_to_show && r.tag_number == kTagNumberNotATagFileTag;
            }
            // A hidden tag can hand its colour to its word, but only in a document whose lines
            // have colour tags.
            r.Colouring_word_instead_of_tag = !r.tag_to_show && colour_tags;
            fList.SortAndTagPosList.Add(r);
        }
    }

    // The word the tag goes with, tried from code from_code on: the word that starts right after
    // the tag, or the node when the search word holds a tag and the tag lies inside the node. A
    // code without a word takes no tag. Answers the code (-1 none; span_lugar 0 then).
    int32_t AttachTagToWord(TSortAndTagMergedRec& r, int32_t from_code) {
        // The 1-based place of the first character after the tag.
        const int32_t tag_end = r.string_position + r.tag_length;
        TSortInfoRec& node = fList.Srt_Pos_info[kSpanNode];
        for (int32_t c = std::max(from_code, kSpanLowest); c <= fHighest; ++c) {
            const TSortInfoRec& w = fList.Srt_Pos_info[static_cast<size_t>(c)];
            bool takes = w.word_length > 0 && w.start_position == tag_end;
            if (!takes && c == kSpanNode && fRec.sw_contains_a_tag) {
                const int32_t run = LetterDigitRun(fText, tag_end - 1, fLCID);
                // The letters after the tag must also end inside the node. For "<b>cat" as a node
                // at 10 of length 6, the tag ends at 13 and the run is 3 long: 10 <= 13 and 16 <=
                // 16, so the node takes it. Later tags are tested against the node as already
                // moved.
                takes = node.start_position <= tag_end && tag_end + run <= node.start_position + node.word_length;
            }
            if (!takes)
                continue;
            r.span_lugar = static_cast<uint8_t>(c);
            if (c == kSpanNode) {
                ++fTagsAtNode;
                const int32_t node_end = node.start_position + node.word_length;
                // The node now begins after the tag, and the 0-based midpoint must follow it. In
                // the case of "<b>cat" at 10, the start becomes 13 and the midpoint 12.
                node.start_position = ToInt16(tag_end);
                fRec.midpoint = ToInt16(tag_end - 1);
                if (r.tag_number == kTagNumberNotATagFileTag) {
                    node.word_length = ToInt16(LetterDigitRun(fText, tag_end - 1, fLCID));
                    const size_t from = static_cast<size_t>(std::max(0, r.string_position - 1));
                    const size_t close = from < fText.size()
                                             ? UnicodeStringView(fText).substr(from, static_cast<size_t>(r.tag_length)).find(u'>')
                                             : UnicodeString::npos;
                    // The length up to and including the first ">": 4 for "</i><b>". It is used
                    // only if the node turns out to have more than one tag.
                    r.end_of_first_tag = close == UnicodeString::npos ? -1 : static_cast<int32_t>(close) + 1;
                } else {
                    // The node keeps its end: what lay before the tag's end is no longer the node.
                    node.word_length = ToInt16(std::max(0, node_end - tag_end));
                }
            }
            return c;
        }
        return -1;
    }

    // Tags not to be shown leave the text; the places after each move back.
    void HideTags() {
        TSortAndTagMergedList& merged = fList.SortAndTagPosList;
        for (int32_t i = 0; i < merged.Count(); ++i) {
            TSortAndTagMergedRec r = merged.GetMergedRec(i);
            if (!r.isATag || r.tag_to_show || r.tag_length <= 0)
                continue;
            if (r.span_lugar == kSpanNode) {
                DeleteFromText(r.string_position, r.tag_length);
                CleanNodeOfMarkup();
                if (r.tag_number == kTagNumberNotATagFileTag) {
                    // Read again because the deletions may have moved this record; writing back
                    // the earlier copy would restore its old place.
                    r = merged.GetMergedRec(i);
                    r.tag_length = 0;
                    merged.PutMergedRec(i, r);
                }
            } else {
                // The word's length is measured while the tag is still in the text, as the index
                // counts past the tag. The record is stored before the deletion so that the
                // deletion's move applies to it.
                r.words_length = LetterDigitRun(fText, static_cast<int64_t>(r.string_position) - 1 + r.tag_length, fLCID);
                merged.PutMergedRec(i, r);
                DeleteFromText(r.string_position, r.tag_length);
            }
        }
    }

    // The node as shown loses its markup (with a search word holding a tag, all but the letters
    // and digits at its start); later places move back by what went.
    void CleanNodeOfMarkup() {
        const TSortInfoRec& node = fList.Srt_Pos_info[kSpanNode];
        const int64_t start = node.start_position - 1;
        if (start < 0 || start >= static_cast<int64_t>(fText.size()))
            return;
        const UnicodeStringView shown =
            UnicodeStringView(fText).substr(static_cast<size_t>(start), static_cast<size_t>(std::max<int16_t>(0, node.word_length)));
        const UnicodeString clean = fRec.sw_contains_a_tag
                                        ? UnicodeString(shown.substr(0, static_cast<size_t>(LetterDigitRun(fText, start, fLCID))))
                                        : WithoutMarkup(shown);
        // Equal lengths mean that nothing was taken out, so no place has to move.
        if (clean.size() == shown.size())
            return;
        const int32_t removed = static_cast<int32_t>(shown.size() - clean.size());
        // The place just after the cleaned node. If a node at 10 shown as "c<b>at" becomes "cat",
        // 3 characters went and this is 13; the move then brings the node's end from 16 to 13,
        // which sets its length to 3.
        const int32_t clean_end = node.start_position + static_cast<int32_t>(clean.size());
        fText.replace(static_cast<size_t>(start), shown.size(), clean);
        PositionsAfterDeletion(fList, clean_end, removed);
    }

    // Takes characters out of the text and moves the places in one step. A place outside the text
    // changes neither.
    void DeleteFromText(int32_t p, int32_t d) {
        if (p < 1 || p > static_cast<int32_t>(fText.size()))
            return;
        fText.erase(static_cast<size_t>(p - 1), static_cast<size_t>(d));
        PositionsAfterDeletion(fList, p, d);
    }

    // When j holds a sentence mark (".", "!" or "?" outside a shown tag, not followed by a digit)
    // whose next letter (passing over other characters and shown tags) is upper case: where the
    // next sentence begins (that letter, or a shown tag before it); else -1.
    int64_t SentenceEndsAt(int64_t j, const std::vector<bool>& marked) const {
        const char16_t c = fText[static_cast<size_t>(j)];
        if ((c != u'.' && c != u'!' && c != u'?') || marked[static_cast<size_t>(j)])
            return -1;
        size_t i = static_cast<size_t>(j) + 1;
        size_t width = 1;
        // Keeps the point in "3.5" from counting as a sentence end; only the character directly
        // after the mark is tested.
        if (i < fText.size() && (KindsAt(fText, i, width, fLCID) & C1_DIGIT) != 0)
            return -1;
        int64_t first_tag = -1;
        for (; i < fText.size(); i += width) {
            width = 1;
            if (marked[i]) {
                // The first shown tag after the mark is remembered, so that a sentence opening
                // with a tag keeps it.
                if (first_tag < 0)
                    first_tag = static_cast<int64_t>(i);
                continue;
            }
            const uint16_t kinds = KindsAt(fText, i, width, fLCID);
            if ((kinds & C1_ALPHA) == 0)
                continue;
            // A lower-case letter means the sentence goes on, as after an abbreviation. Letters of
            // scripts without case are not upper case either, so no sentence end is found before
            // them.
            if ((kinds & C1_UPPER) == 0)
                return -1;
            return first_tag >= 0 ? first_tag : static_cast<int64_t>(i);
        }
        // No letter follows, so a mark that closes the line does not count as a sentence end.
        return -1;
    }

    TConcordanceList& fList;
    TConcordanceEntry& fLine;
    // The list's working record, not a copy: changes to the midpoint here are what
    // PrepareLineDisplay later puts into the cell.
    TPhraselEntryRec& fRec;
    UnicodeString& fText;
    uint8_t fDisplay;
    uint8_t fHide;
    uint32_t fLCID;
    int32_t fLowest = kSpanNode;
    int32_t fHighest = kSpanNode;
    // Counts the tags AttachTagToWord gave to the node; above 0 the node's records need updating,
    // above 1 its markup is shortened to the first tag.
    int32_t fTagsAtNode = 0;
};

// Control characters count as blanks here, and a text of blanks alone gives 0.
int32_t TrimmedLength(UnicodeStringView text) {
    size_t n = text.size();
    while (n > 0 && text[n - 1] <= u' ')
        --n;
    return static_cast<int32_t>(n);
}

} // namespace

// Leaves the cell with its text and 1-based midpoint, and the list with the matching places, which
// the marker and centring steps go on to use. row must be that of a line in the list.
void PrepareLineDisplay(TConcordanceList& list, int32_t row, drawgrid_data_rec& cell, uint8_t display_options,
                        uint8_t hide_options, bool blanking) {
    list.display_context_sorts.Clear();
    list.left_padding = 0;
    list.centre_pos = 0;
    TConcordanceEntry& line = *list.Line(row);
    list.last_PhraselEntry = TQBEntryRef(&line);
    list.last_PhraselEntryRec = line.data();
    TPhraselEntryRec& rec = list.last_PhraselEntryRec;
    rec.ColouringTag_at_centre_word = false;
    rec.showing_empty_tag_by_SW = false;

    UnicodeString text = rec.conc_line.ToString();
    // Characters 0 and 1, the latter being kDroppedCharacter, are replaced by spaces one for one,
    // so the stored places still fit.
    for (char16_t& c : text)
        if (c < 2)
            c = u' ';
    // Comes before the collecting, so that the letter runs after tags are measured in the text as
    // blanked.
    if (!text.empty() && blanking)
        BlankNodeWord(text, list.FattestHit(), rec);
    list.WordsAndTagsDisplayer().Clear();

    TLinePreparation preparation(list, line, text, display_options, hide_options);
    preparation.CollectWordsAndTags(TrimmedLength(text));
    if ((display_options & kDisplaySentenceOnly) != 0)
        preparation.CutToSentence();
    if ((display_options & kDisplayTagStringOnly) != 0)
        preparation.MaskOutsideTagStrings(list.tag_string_only_on, list.tag_string_only_off);

    // Trimmed again because the sentence cut can leave blanks at the end. The one space added
    // means that the cell's text is not empty even for a blank line.
    text.resize(static_cast<size_t>(TrimmedLength(text)));
    text += u' ';
    cell.text = std::move(text);
    cell.midpoint = rec.midpoint + 1;
}

void AddTextOnlyMarkers(TConcordanceList& list, drawgrid_data_rec& cell, UnicodeStringView sw_marker,
                        UnicodeStringView context_marker) {
    auto insert = [&](int32_t at, UnicodeStringView marker) {
        // A place can lie beyond the text after a sentence cut; the marker then goes at the end.
        const int32_t p = std::clamp<int32_t>(at, 1, static_cast<int32_t>(cell.text.size()) + 1);
        cell.text.insert(static_cast<size_t>(p - 1), marker);
        PositionsAfterInsertion(list, p, static_cast<int32_t>(marker.size()));
    };
    if (!context_marker.empty()) {
        const int32_t node_start = list.Srt_Pos_info[kSpanNode].start_position;
        for (const TSortAndTagMergedRec& r : list.SortAndTagPosList.Records()) {
            // A context word that starts where the node does is passed over, so the two markers do
            // not fall on the same word.
            if (r.isATag || r.category != kCategoryContextWord || r.string_position == node_start)
                continue;
            // Only the first context word is marked; a marker left of the node moves it right.
            insert(r.string_position, context_marker);
            break;
        }
    }
    // The node's start is read afresh: with the node at 20 and a one-character context marker put
    // in at 12, it is now 21.
    if (!sw_marker.empty())
        insert(list.Srt_Pos_info[kSpanNode].start_position, sw_marker);
    cell.midpoint = list.last_PhraselEntryRec.midpoint + 1;
}

// Puts the middle of the node at 1-based place half and limits the line to the wanted length. For
// 80 characters and a node at 11 of length 4, the middle is 13, so 27 spaces go in front and 53
// characters of text follow. Needs list.characters_to_copy to be set.
void CentreTextOnlyLine(TConcordanceList& list, drawgrid_data_rec& cell) {
    const int32_t wanted = std::max(0, list.characters_to_copy);
    const int32_t half = wanted / 2;
    const TSortInfoRec& node = list.Srt_Pos_info[kSpanNode];
    const int32_t centre = node.start_position + node.word_length / 2;
    list.left_padding = half - centre;
    if (list.left_padding > 0) {
        UnicodeString padded(static_cast<size_t>(list.left_padding), u' ');
        padded += UnicodeStringView(cell.text).substr(0, static_cast<size_t>(std::max(0, wanted - list.left_padding)));
        cell.text = std::move(padded);
        PositionsAfterInsertion(list, 1, list.left_padding);
    } else {
        // The node's middle lands at index half, as in a padded line.
        const int32_t cut = std::min(-list.left_padding, static_cast<int32_t>(cell.text.size()));
        // With 80 wanted and a node at 61 of length 4, the middle is 63: 23 characters are cut
        // from the front and the middle again lands at 40.
        cell.text = cell.text.substr(static_cast<size_t>(cut), static_cast<size_t>(wanted));
        // Words in the part cut off get places of 0 or less and keep their lengths, so users of
        // the places must check them against the text.
        MovePositions(list, [cut](int32_t q) { return q - cut; });
    }
    list.centre_pos = centre + list.left_padding;
    cell.midpoint = list.last_PhraselEntryRec.midpoint + 1;
}

// Markers go in before the centring, because they move the node and count towards the length of
// the line.
void DisplayConcordanceLine(TConcordanceList& list, int32_t row, bool textOnly, drawgrid_data_rec& cell) {
    const TConcSettingsRec32& settings = list.Document().Settings();
    PrepareLineDisplay(list, row, cell, settings.display_options(), settings.hide_options(), settings.Blanking());
    if (textOnly) {
        list.characters_to_copy = settings.CharactersForTextOnly();
        AddTextOnlyMarkers(list, cell, GetConc_SW_TXT_Marker(), GetConc_Context_W_TXT_Marker());
        CentreTextOnlyLine(list, cell);
    } else {
        list.characters_to_copy = static_cast<int32_t>(cell.text.size());
    }
    // Copied last, so that it equals the finished text with markers and padding.
    cell.kwic_line = cell.text;
}

void InstallLineDisplayHook() {
    SetLineDisplayHook(DisplayConcordanceLine);
}

} // namespace phrasel
