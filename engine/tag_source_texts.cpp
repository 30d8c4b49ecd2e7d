/*
 * Changes source texts at the hits of a concordance, either by inserting Set values as tags or by
 * replacing the spaces of a phrase. Lines are first grouped by text, then each text passes a
 * series of checks before it is loaded, backed up, edited in memory and saved. Line positions, the
 * log and the count of changes are updated only after that save. Most failures are collected as
 * problems and the walk goes on, but a log that can't be loaded ends it before any text is
 * touched. The member function supplies the log name and shows the collected problems in one
 * message.
 */
#include "engine/tag_source_texts.h"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "engine/file_processor.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "text/modify_source_texts.h"

namespace phrasel {

namespace {

// At most this many problems are listed in the message after a run.
constexpr size_t kProblemsShown = 20;

// The typed text of search word sw_number of the run, "" when the document keeps none.
UnicodeString TypedSearchWord(TConcordanceList& list, int32_t sw_number) {
    // Only a run document gives access to search words here. For another document the result is
    // empty and so holds no space, which means a search-word run wants none of its lines.
    auto* run = dynamic_cast<TPhraselRunDocument*>(&list.Document());
    if (!run)
        return {};
    const new_search_word_format_rec* rec = run->DocumentSearchWords().SearchWordPointer(sw_number);
    return rec ? rec->typed_in_widestr : UnicodeString();
}

// One line of a text: its row and its byte position as the text in memory now has it.
struct TLineOfText {
    int32_t row = 0;
    // Shifted during the edits in place of the record's own byte_position, which must stay as it
    // was until the text has been saved.
    int64_t position = 0;
    bool wanted = false;
};

} // namespace

TModifySourceTextsReport ModifyConcordanceSourceTexts(TConcordanceList& list, TModifySourceTexts how,
                                                      char16_t SW_char, UnicodeStringView initials,
                                                      bool dated, UnicodeStringView log_name) {
    TModifySourceTextsReport report;
    if (how != TModifySourceTexts::mst_set && how != TModifySourceTexts::mst_search_word)
        return report;
    const bool set = how == TModifySourceTexts::mst_set;
    if (!set && SW_char == 0)
        return report;

    const UnicodeString stamp = NowAsDateStamp();
    // The user name stands in for missing initials in the log entries only; the tags are built
    // from the initials as given.
    const UnicodeString logged_initials = initials.empty() ? CurrentUserName() : UnicodeString(initials);
    TModificationLog log;
    int64_t next_number = 1;
    if (dated) {
        UnicodeString why;
        // Loaded before any text is opened, because the tag numbers go on from the highest one in
        // the log: if that is 41, the first tag of this run gets 42.
        if (!log.Load(log_name, &why)) {
            report.problems.push_back(why);
            return report;
        }
        if (HoldsTabOrBreak(logged_initials)) {
            report.problems.push_back(Format(_QBCannotWriteToXBecause,
                                             {log_name, Format(_QBFieldHoldsTabOrBreak, {logged_initials})}));
            return report;
        }
        next_number = log.HighestTagNumber() + 1;
    }

    // The lines of each text, the texts in the order of their first line.
    std::vector<int32_t> texts;
    // The map has no useful order, so texts keeps the order of first appearance beside it.
    // try_emplace reports an addition only for the first line of a text, which puts each number in
    // texts once.
    std::unordered_map<int32_t, std::vector<TLineOfText>> lines_of;
    for (int32_t row = 0; row < list.Count(); ++row) {
        const TPhraselEntryRec& rec = list.Line(row)->data();
        auto [it, added] = lines_of.try_emplace(rec.filename_num);
        if (added)
            texts.push_back(rec.filename_num);
        it->second.push_back({row, static_cast<int64_t>(rec.byte_position), false});
    }

    const int32_t set_column = PredefinedSetColumnNumber(list.ListType());
    const uint16_t codepage = list.Document().TextCodepage();
    std::set<UnicodeString> backed_up;
    for (size_t t = 0; t < texts.size(); ++t) {
        MyYieldProcess();
        // A stop leaves the texts already done changed and counted in the report.
        if (panic_mode() > 0)
            break;
        const UnicodeString name = list.Document().SourceFileName(texts[t]);
        ProgressObject().ProgressShortMessageOutOf(name, static_cast<int64_t>(t),
                                                   static_cast<int64_t>(texts.size()));
        std::vector<TLineOfText>& lines = lines_of[texts[t]];

        // The lines that ask for a change, and what each inserts.
        std::unordered_map<int32_t, UnicodeString> set_tags;
        bool any = false;
        for (TLineOfText& line : lines) {
            const TPhraselEntryRec& rec = list.Line(line.row)->data();
            if (set) {
                // A line without a Set value asks for nothing and is no problem to report. The
                // tags are gathered before the file is touched, so a text without any wanted line
                // is never loaded or backed up.
                UnicodeString tag = list.GetACategoryString(line.row, set_column);
                if (tag.empty())
                    continue;
                if (!initials.empty())
                    tag += u" tid=\"" + UnicodeString(initials) + u"\"";
                set_tags[line.row] = std::move(tag);
            } else if (TypedSearchWord(list, rec.sw_number).find(u' ') == UnicodeString::npos) {
                continue;
            }
            line.wanted = true;
            any = true;
        }
        if (!any || name.empty())
            continue;
        if (!DriveAndFileExist(name)) {
            report.problems.push_back(Format(_QBNotChangedBecause, {name, _QBTextIsMissing}));
            continue;
        }
        // Tested ahead of the load, so that a read-only text is reported with its own reason and
        // no backup is made of it.
        if (::access(PathFromUnicode(name).c_str(), W_OK) != 0) {
            report.problems.push_back(Format(_QBNotChangedBecause, {name, _QBTextIsReadOnly}));
            continue;
        }
        // The name goes into every log entry of the text, so one that can't be logged rules out
        // the whole text, not single lines.
        if (dated && HoldsTabOrBreak(name)) {
            report.problems.push_back(
                Format(_QBCannotWriteToXBecause, {log_name, Format(_QBFieldHoldsTabOrBreak, {name})}));
            continue;
        }
        TSourceText text;
        UnicodeString why;
        if (!text.Load(name, codepage, false, &why)) {
            report.problems.push_back(why);
            continue;
        }
        // Must come before the first edit, while text still holds the original. backed_up is
        // declared outside the loop and so carries over from text to text.
        if (!BackUpOriginalOnce(text, backed_up, &why)) {
            report.problems.push_back(why);
            continue;
        }

        // From the last position to the first; lines at one position in list order.
        std::vector<size_t> order;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].wanted)
                order.push_back(i);
        // Indexes are sorted and not the lines, so lines keeps its list order. With hits at 300
        // and 900, the one at 900 is changed first, which leaves byte 300 where it was.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return lines[a].position > lines[b].position; });
        std::vector<TModificationLogEntry> entries;
        int32_t changed_lines = 0;
        for (size_t i : order) {
            TLineOfText& line = lines[i];
            const TPhraselEntryRec& rec = list.Line(line.row)->data();
            const int64_t at = line.position;
            TModificationLogEntry entry;
            entry.initials = logged_initials;
            entry.stamp = stamp;
            entry.file_name = name;
            entry.kind = how;
            entry.position = at;
            int64_t inserted = 0;
            int64_t size_change = 0;
            if (set) {
                UnicodeString tag = set_tags[line.row];
                // Checked before the insertion, because a change that could not be logged must not
                // get into the text.
                if (dated && HoldsTabOrBreak(tag)) {
                    report.problems.push_back(
                        Format(_QBCannotWriteToXBecause, {log_name, Format(_QBFieldHoldsTabOrBreak, {tag})}));
                    continue;
                }
                inserted = InsertTagIntoText(text, tag, at);
                if (inserted == 0) {
                    report.problems.push_back(
                        Format(_QBNotChangedBecause, {name, Format(_QBNoCharacterAtByte, {at})}));
                    continue;
                }
                entry.log_tag = LogTag(initials, next_number);
                entry.set_tag = tag;
            } else {
                TDecodedSpan before;
                // Decoded first only to make sure that the hit is there and can be logged; after
                // the replacement the original spaces would be gone from the text in memory.
                if (!text.DecodeFrom(at, rec.hit_characters, before) || before.text.empty()) {
                    report.problems.push_back(
                        Format(_QBNotChangedBecause, {name, Format(_QBNoCharacterAtByte, {at})}));
                    continue;
                }
                if (dated && HoldsTabOrBreak(before.text)) {
                    report.problems.push_back(
                        Format(_QBCannotWriteToXBecause,
                               {log_name, Format(_QBFieldHoldsTabOrBreak, {before.text})}));
                    continue;
                }
                UnicodeString changed;
                // The replacement comes before the insertion because both work at the same byte: a
                // tag put in first would push the hit away from it.
                ReplaceSpacesInTextSpan(text, SW_char, at, rec.hit_characters, entry.original_span, changed,
                                        size_change);
                entry.replacement = text.AsWritten(UnicodeString(1, SW_char));
                UnicodeString tag;
                // Without a log the number is the count of changes so far, starting at 0. With 3
                // changes saved in earlier texts and 1 made in this one, the next tag gets 4.
                if (dated)
                    tag = LogTag(initials, next_number);
                else if (!initials.empty())
                    tag = NormaliseUserTag(UnicodeString(initials) +
                                           Format(u"%d", {report.modifications + changed_lines}));
                if (!tag.empty())
                    inserted = InsertTagIntoText(text, tag, at);
                entry.log_tag = tag;
            }
            // Reached only after a change, so a line passed over above uses up no number.
            ++next_number;
            // The hit now stands after the tag; later lines of the text after every change.
            for (TLineOfText& other : lines)
                if (&other != &line && other.position > at)
                    other.position += inserted + size_change;
            // If 12 bytes go in at 300 and the size is otherwise unchanged, this hit moves to 312
            // and a hit at 900 moves to 912.
            line.position += inserted;
            entries.push_back(std::move(entry));
            ++changed_lines;
        }
        if (changed_lines == 0)
            continue;
        // On failure the shifted positions and the entries are simply dropped, as both are still
        // local to this pass of the loop.
        if (!text.Save(&why)) {
            report.problems.push_back(Format(_QBNotChangedBecause, {name, why}));
            continue;
        }
        // Covers the lines that asked for no change as well, since a change before them moved them
        // too. The position is held in 64 bits and clamped to the 32 bits of the record.
        for (const TLineOfText& line : lines)
            list.Line(line.row)->MutableData().byte_position =
                static_cast<uint32_t>(std::clamp<int64_t>(line.position, 0, UINT32_MAX));
        list.SetModified(true);
        report.modifications += changed_lines;
        if (dated) {
            for (const TModificationLogEntry& entry : entries)
                log.Append(entry);
            // Saved after each text, so a later stop loses no entries of finished texts. On
            // failure the run ends, because further texts would be changed without a record of it.
            if (!log.Save(&why)) {
                report.problems.push_back(Format(_QBChangesNotLogged, {name, why}));
                break;
            }
        }
    }
    return report;
}

int32_t TConcordanceList::ModifySourceTexts(TModifySourceTexts how, char16_t SW_char,
                                            UnicodeStringView initials, bool dated) {
    if (how == TModifySourceTexts::mst_none)
        return TQBBaseList::ModifySourceTexts(how, SW_char, initials, dated);
    UnicodeString log_name;
    UnicodeString why;
    if (dated) {
        // The name is needed before the walk starts; without one nothing is changed and the result
        // is 0.
        log_name = ModificationLogFileName(&why);
        if (log_name.empty()) {
            FormCentredMessageDlg({nullptr,
                                   {},
                                   Format(_QBCannotWriteToXBecause, {kModificationLogName, why}),
                                   TMsgDlgType::Error,
                                   mbOK});
            return 0;
        }
    }
    const TModifySourceTextsReport report =
        ModifyConcordanceSourceTexts(*this, how, SW_char, initials, dated, log_name);
    if (!report.problems.empty()) {
        UnicodeString text;
        // With 25 problems the message lists the first 20 and then gives the number 5 for the
        // rest.
        for (size_t i = 0; i < report.problems.size() && i < kProblemsShown; ++i)
            text += report.problems[i] + u"\n";
        if (report.problems.size() > kProblemsShown)
            text += Format(_QBAndNMore, {static_cast<int64_t>(report.problems.size() - kProblemsShown)});
        FormCentredMessageDlg({nullptr, {}, text, TMsgDlgType::Error, mbOK});
    }
    // Counts lines and not texts, and can be above 0 even when problems were shown.
    return report.modifications;
}

} // namespace phrasel
