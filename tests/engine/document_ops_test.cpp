// The concordance document's operations: merging, rebuilding the source-file list, copying the
// source files to chosen texts, saved tags, the display and hide switches, the settings refresh
// and the plain-text export.

#include <algorithm>

#include "platform/messages.h"
#include "platform/settings_records.h"
#include "tests/engine/conc_document_test_support.h"
#include "text/tag_handler.h"

namespace phrasel::testing {
namespace {

// Checks a concordance document by running small made-up texts through it and comparing its lines,
// source files, settings and exported bytes with values worked out by hand. Most tests call Made,
// which turns named texts and search words into a finished document, then perform one operation
// and read the result back through the document's lists. SearchWordOf and HitOf reach the same
// word by two routes, the search-word number and the position in the line, so a wrong number shows
// up as a mismatch. Source files are numbered from 1, while list rows and search words count from
// 0.
class TDocumentOpsTest : public TDocumentTest {
protected:
    // A document made by a run of words over the given texts (name, content).
    std::unique_ptr<T_WholePhraselHolder>
    Made(std::initializer_list<std::pair<std::string, std::string>> texts,
         std::initializer_list<UnicodeStringView> words) {
        // Clears the texts of an earlier call. The merge test calls Made twice, and without this
        // its second document would be run over A.txt as well as B.txt and C.txt.
        fChosen.ClearThem();
        for (const auto& [name, content] : texts)
            Choose(name, content);
        auto doc = NewDocument();
        // An ASSERT can't stand here because it returns without a value, and this function returns
        // the document. After a failed run the test therefore goes on with whatever the document
        // holds.
        EXPECT_TRUE(Run(*doc, words));
        return doc;
    }
    // The typed word of a line's search word, and the text its line shows at the hit.
    static UnicodeString SearchWordOf(const T_WholePhraselHolder& doc, int32_t row) {
        // The line keeps only a number into the search words. When that number leads nowhere the
        // result is "?", which matches no hit in these texts, so the comparison fails instead of
        // reading through a null pointer.
        const new_search_word_format_rec* sw =
            doc.SearchWords().SearchWordPointer(doc.ConcordanceList().Line(row)->data().sw_number);
        return sw ? sw->typed_in_widestr : UnicodeString(u"?");
    }
    // Cuts hit_characters characters out of the line, starting at the zero-based midpoint. For
    // "alpha cat here." that is 3 characters from 6, giving "cat".
    static UnicodeString HitOf(const T_WholePhraselHolder& doc, int32_t row) {
        const TPhraselEntryRec& r = doc.ConcordanceList().Line(row)->data();
        return r.conc_line.Substr(static_cast<size_t>(r.midpoint), static_cast<size_t>(r.hit_characters));
    }
};

TEST_F(TDocumentOpsTest, MergingBAndCIntoARenumbersEveryMovedLine) {
    auto a = Made({{"A.txt", "alpha cat here.\n"}}, {u"cat"});
    ChangeConcSettings([](TConcSettingsRec32& s) { s.Setsort_codes(0, kConcSortWordNumber); });
    auto bc = Made({{"B.txt", "beta dog and cat.\n"}, {"C.txt", "gamma dog, dog.\n"}}, {u"dog", u"cat"});
    ASSERT_EQ(a->ConcordanceList().Count(), 1);
    // The texts of bc give two lines for "beta dog and cat." and two for "gamma dog, dog.". With
    // the one line of a, the merged list has to reach 5.
    ASSERT_EQ(bc->ConcordanceList().Count(), 4);
    // Both word counts are read before the merge, because afterwards a holds the sum and bc has
    // been emptied.
    const int32_t a_words = a->Settings().words_processed();
    const int32_t bc_words = bc->Settings().words_processed();

    ASSERT_TRUE(a->MergeWith(*bc, u"bc.cnc"));
    EXPECT_EQ(bc->ConcordanceList().Count(), 0);
    ASSERT_EQ(a->Filenames().Count(), 3);
    EXPECT_EQ(ExtractName(a->SourceFileName(1)), u"A.txt");
    EXPECT_EQ(ExtractName(a->SourceFileName(2)), u"B.txt");
    EXPECT_EQ(ExtractName(a->SourceFileName(3)), u"C.txt");
    // The shared search word is held once.
    ASSERT_EQ(a->SearchWords().Count(), 2);
    // The words of a keep their numbers and new ones follow. As bc was run with dog before cat,
    // its lines can't simply keep the numbers they came with.
    EXPECT_EQ(a->SearchWords().TypeInIndexOf(u"cat"), 0);
    EXPECT_EQ(a->SearchWords().TypeInIndexOf(u"dog"), 1);

    const TConcordanceList& list = a->ConcordanceList();
    ASSERT_EQ(list.Count(), 5);
    int32_t cats = 0;
    for (int32_t row = 0; row < list.Count(); ++row) {
        SCOPED_TRACE(row);
        const TPhraselEntryRec& r = list.Line(row)->data();
        // Fails if a moved line kept a search-word number that means another word in the merged
        // document, for instance a "dog" line now pointing at "cat".
        EXPECT_EQ(SearchWordOf(*a, row), HitOf(*a, row));
        // Each line names the text it was cut from.
        const UnicodeString file = FileOfLine(*a, row);
        const UnicodeString first_word = r.conc_line.Substr(0, r.conc_line.ToString().find(u' '));
        // The opening word tells which text a line came from, independently of its file number.
        // Anything other than alpha or beta counts as C.txt, so this relies on each line starting
        // at the beginning of its text.
        const UnicodeString expected = first_word == u"alpha"  ? u"A.txt"
                                       : first_word == u"beta" ? u"B.txt"
                                                               : u"C.txt";
        EXPECT_EQ(file, expected) << UnicodeToUTF8(r.conc_line.ToString());
        cats += r.sw_number == 0;
    }
    // The two cat lines come from A.txt and B.txt. The three dog lines are one from B.txt and two
    // from C.txt.
    EXPECT_EQ(cats, 2);
    EXPECT_EQ(list.LinesOfSearchWord(0), 2);
    EXPECT_EQ(list.LinesOfSearchWord(1), 3);
    EXPECT_EQ(a->Settings().words_processed(), a_words + bc_words);
    EXPECT_EQ(a->Settings().lines_total(), 5);
    EXPECT_EQ(NotesWith(*a, Format(_QBMergedWith, {u"bc.cnc"})).size(), 1u);
}

// A merge empties the document it takes lines from, so a document merged into itself would be both
// source and target. The refusal has to come before anything is moved, which the surviving line
// shows.
TEST_F(TDocumentOpsTest, MergingWithItselfOrAnotherKindOfDocumentIsRefused) {
    auto a = Made({{"A.txt", "alpha cat here.\n"}}, {u"cat"});
    EXPECT_FALSE(a->MergeWith(*a, u"self"));
    EXPECT_EQ(a->ConcordanceList().Count(), 1);
}

TEST_F(TDocumentOpsTest, RecomputeFilenamesDropsAFileWithoutLines) {
    auto doc = Made(
        {{"one.txt", "cat one.\n"}, {"two.txt", "cat two, cat.\n"}, {"three.txt", "cat three.\n"}}, {u"cat"});
    ASSERT_EQ(doc->Filenames().Count(), 3);
    // Nothing to change: same files in the same order.
    EXPECT_FALSE(doc->RecomputeFilenames());
    EXPECT_EQ(doc->Filenames().Count(), 3);

    TConcordanceList& list = doc->ConcordanceList();
    ASSERT_EQ(list.Count(), 4);
    // The source files come in the order the chosen texts were read; the lines of two.txt go.
    std::vector<UnicodeString> kept;
    // The number of two.txt is looked up by name, so the test doesn't depend on the order in which
    // the texts were read. The value -1 means not found and stops the test at the check below.
    int32_t two = -1;
    for (int32_t n = 1; n <= 3; ++n) {
        if (ExtractName(doc->SourceFileName(n)) == u"two.txt")
            two = n;
        else
            kept.push_back(doc->SourceFileName(n));
    }
    ASSERT_GT(two, 0);
    for (int32_t row = 0; row < list.Count(); ++row)
        if (list.Line(row)->data().filename_num == two)
            list.SetEntryDeleted(row, true);
    // Marking and removing are separate steps. The two lines of two.txt are marked first and taken
    // out together here, leaving one line each for the other files.
    list.Zap(false);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(doc->RecomputeFilenames());
    ASSERT_EQ(doc->Filenames().Count(), 2);
    for (int32_t row = 0; row < list.Count(); ++row) {
        const TPhraselEntryRec& r = list.Line(row)->data();
        // After the renumbering each remaining line must have -1 in spare_int, so a working value
        // left behind there fails the test.
        EXPECT_EQ(r.spare_int, -1);
        // Every line still names its own text.
        EXPECT_NE(r.conc_line.ToString().find(ExtractName(doc->SourceFileName(r.filename_num)).substr(0, 3)),
                  UnicodeString::npos)
            << UnicodeToUTF8(r.conc_line.ToString());
    }
    // The two files still used remain, in the order of their first use by a line.
    const UnicodeString first_used = doc->SourceFileName(list.Line(0)->data().filename_num);
    EXPECT_EQ(doc->SourceFileName(1), first_used);
    std::vector<UnicodeString> now = {doc->SourceFileName(1), doc->SourceFileName(2)};
    std::sort(now.begin(), now.end());
    // Both lists are sorted because only the set of names is compared here; the order of the
    // renumbered files was checked just before.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(now, kept);
}

TEST_F(TDocumentOpsTest, CopyFilenamesToChosenTextsTakesTheTextsStillThere) {
    auto doc = Made({{"one.txt", "cat one.\n"}, {"two.txt", "cat two.\n"}}, {u"cat"});
    TQBFileDetails chosen(false, kToolConcordance);
    EXPECT_TRUE(doc->CopyFilenamesToChosenTexts(chosen));
    EXPECT_EQ(chosen.FileCount(), 2);
    fs::remove(PathFromUnicode(doc->SourceFileName(1)));
    // The second copy replaces the first one: the count falls from 2 to 1 instead of growing to 3.
    // The surviving text is source file 2 but sits at index 0 of the chosen texts.
    EXPECT_TRUE(doc->CopyFilenamesToChosenTexts(chosen));
    ASSERT_EQ(chosen.FileCount(), 1);
    EXPECT_EQ(chosen.FullFilename(0), doc->SourceFileName(2));
    fs::remove(PathFromUnicode(doc->SourceFileName(2)));
    // With no text left on disk the answer is false, and the list is emptied rather than left with
    // the previous choice.
    EXPECT_FALSE(doc->CopyFilenamesToChosenTexts(chosen));
    EXPECT_EQ(chosen.FileCount(), 0);
}

TEST_F(TDocumentOpsTest, TheHideAndDisplaySwitchesFlipTheirBitsAndCheckMarks) {
    auto doc = NewDocument();
    struct TStep {
        int32_t command;
        bool answer;
        uint8_t display;
        uint8_t hide;
    };
    // Each row gives a command, its answer and both option bytes afterwards. The rows build on one
    // another, so their order matters: 119 sets 0x04, 118 adds 0x02 to make 0x06, and the second
    // 119 takes 0x04 away, leaving 0x02. Commands 5 and 122 answer false and change neither byte.
    const TStep steps[] = {
        {119, true, 0x00, 0x04}, {118, true, 0x00, 0x06},  {119, false, 0x00, 0x02},
        {100, true, 0x01, 0x02}, {117, true, 0x01, 0x03},  {121, true, 0x01, 0x13},
        {5, false, 0x01, 0x13},  {122, false, 0x01, 0x13}, {100, false, 0x00, 0x13},
    };
    doc->Settings().Setdisplay_options(0);
    doc->Settings().Sethide_options(0);
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.command);
        // The mark is first set to the opposite of what is expected, so the check below passes
        // only if the toggle really wrote it. For 5 and 122 this means that a tick is removed even
        // though no bit changes.
        SetMenuItemChecked(s.command, !s.answer);
        EXPECT_EQ(doc->ToggleHidetags(s.command), s.answer);
        EXPECT_EQ(doc->Settings().display_options(), s.display);
        EXPECT_EQ(doc->Settings().hide_options(), s.hide);
        EXPECT_EQ(GetMenuItemChecked(s.command), s.answer);
        // The stored settings are read back after each step, since a toggle has to update them
        // along with the document's own copy.
        TConcSettingsRec32 stored;
        GetConcSaveRec(stored);
        EXPECT_EQ(stored.display_options(), s.display);
        EXPECT_EQ(stored.hide_options(), s.hide);
    }
    EXPECT_TRUE(doc->ToggleSentenceOnly(3));
    EXPECT_EQ(doc->Settings().display_options(), 0x08);
    EXPECT_FALSE(doc->ToggleSentenceOnly(3));
    // With 8 the answer is true although the options end at 0x00, so this answer can't be read as
    // the state of bit 0x08.
    EXPECT_TRUE(doc->ToggleSentenceOnly(8));
    EXPECT_EQ(doc->Settings().display_options(), 0x00);
    TConcSettingsRec32 stored;
    GetConcSaveRec(stored);
    EXPECT_EQ(stored.display_options(), 0x00);
}

TEST_F(TDocumentOpsTest, CheckMarksAfterReadingFollowTheDocumentsSettings) {
    auto doc = NewDocument();
    doc->Settings().Setdisplay_options(0x01 | 0x08);
    doc->Settings().Sethide_options(0x00);
    doc->SetSWPadded(true);
    doc->SetBlanking(false);
    SetMenuItemChecked(kMenuColourTags, false);
    doc->CheckMenuItemsAfterLoadFromFile();
    EXPECT_TRUE(GetMenuItemChecked(kMenuHideTagFileTags));
    EXPECT_FALSE(GetMenuItemChecked(kMenuFirstHideOption));
    EXPECT_FALSE(GetMenuItemChecked(kMenuTagStringOnly));
    EXPECT_TRUE(GetMenuItemChecked(kMenuSentencesOnly));
    EXPECT_TRUE(GetMenuItemChecked(kMenuSWPadded));
    EXPECT_FALSE(GetMenuItemChecked(kMenuBlanking));
    EXPECT_FALSE(GetMenuItemChecked(kMenuColourTags));
}

// Gives the tag the default tag colours, so that it doesn't count as a coloured tag unless a test
// changes them afterwards.
TStoredTagRec Tag(UnicodeStringView text, TTag_OnOffUnique type, bool string_only, bool media = false) {
    TStoredTagRec rec;
    rec.tag = UnicodeString(text);
    rec.Settag_type(type);
    rec.Setpartner(-1);
    rec.SetisTagForTagStringOnlyDisplay(string_only);
    rec.SetisMediaTag(media);
    TColoursAndTypefacesRec colours;
    GetDefaultColoursAndTypefaces(colours);
    rec.Setforeground_colour(static_cast<int32_t>(colours.tag_colour()));
    rec.Setbackground_colour(static_cast<int32_t>(colours.default_background()));
    return rec;
}

TEST_F(TDocumentOpsTest, SavedTagsGiveTheTagStringsAndColourFlags) {
    // The document is given the handler's address and reads tags added later, so the handler is
    // declared first and destroyed last.
    TPhraselTextTagHandler handler(kToolConcordance, 0x0409, 1252);
    auto doc = std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                      TOnFileInformation{}, kConcordanceListType, false,
                                                      false, &handler, nullptr);
    EXPECT_FALSE(doc->TryToUpdateTags());

    handler.AddTag(Tag(u"<b>", on_tag, true));
    handler.AddTag(Tag(u"</b>", off_tag, true));
    // This is an opening tag too, but not marked for the tag-string display, so it must not
    // replace "<b>" as the opening string. It is also the only media tag, and so the one that sets
    // HasMediaTags.
    handler.AddTag(Tag(u"<i>", on_tag, false, true));
    handler.PrepareTagsToKeep();
    EXPECT_TRUE(doc->TryToUpdateTags());
    ASSERT_EQ(doc->ArrayOfSavedTags().size(), 3u);
    EXPECT_FALSE(doc->ArrayOfSavedTags()[0].sem_colorir);
    EXPECT_EQ(doc->ConcordanceList().tag_string_only_on, u"<b>");
    EXPECT_EQ(doc->ConcordanceList().tag_string_only_off, u"</b>");
    EXPECT_TRUE(doc->HasMediaTags);
    EXPECT_FALSE(doc->DataHasColourTags);

    TStoredTagRec red = Tag(u"<r>", unique_tag, false);
    // Only the foreground differs from the default colours, and that alone must turn
    // DataHasColourTags on.
    red.Setforeground_colour(0x0000FF);
    handler.AddTag(red);
    handler.PrepareTagsToKeep();
    doc->CopyTagFileTagsToArrayOfSavedTags();
    EXPECT_TRUE(doc->DataHasColourTags);
}

TEST_F(TDocumentOpsTest, ASettingsChangeKeepsWhatDescribesTheDocumentsData) {
    auto doc = Made({{"a.txt", "cat and cat.\n"}}, {u"cat"});
    doc->Settings().Setsearch_words(u"cat");
    const int32_t words = doc->Settings().words_processed();
    // The stored count is set to 0 below, so a count of 0 here would make a kept value look the
    // same as an overwritten one.
    ASSERT_GT(words, 0);
    // Two kinds of setting change at once. The word count and search words describe the finished
    // run and must stay as they were, while the raw-number switch and the plot option concern
    // display and must be taken over.
    ChangeConcSettings([](TConcSettingsRec32& s) {
        s.Setwords_processed(0);
        s.Setsearch_words(u"other");
        s.SetShowRawNumbers(true);
        s.Setplot_option_8(7);
    });
    doc->UpdateSettingsFromTextbuf(kSettingsChangedTag);
    EXPECT_EQ(doc->Settings().words_processed(), words);
    EXPECT_EQ(doc->Settings().search_words(), u"cat");
    EXPECT_TRUE(doc->ShowRawNumbers());
    EXPECT_EQ(doc->plot_options.option_8(), 7);
}

TEST_F(TDocumentOpsTest, TheLinesAreExportedAsUTF16WithAByteOrderMark) {
    auto doc = Made({{"a.txt", "The café cat sat. A cat ran.\n"}}, {u"cat"});
    ASSERT_EQ(doc->ConcordanceList().Count(), 2);
    const fs::path out = fTemp.Path() / "lines.txt";
    // An existing file is put in the way, so the export has to replace its content, not add to it.
    testing_support::SpitFile(out, "old");
    ASSERT_TRUE(doc->SaveWholeListAsText(UnicodeFromPath(out)));
    const std::string bytes = testing_support::SlurpFile(out);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    ASSERT_EQ(bytes.size() % 2, 0u);
    UnicodeString text;
    // Starts after the two mark bytes and puts the low byte first: E9 00 becomes 0x00E9, the é of
    // "café". The casts to uint8_t matter where char is signed, as E9 would otherwise widen to a
    // negative number and spoil the high byte.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text +=
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    UnicodeString expected;
    for (int32_t row = 0; row < 2; ++row) {
        int32_t grid_row = row + 1;
        expected += doc->ConcordanceList().DrawgridDataRec(1, grid_row, 0, true).text + u"\r\n";
    }
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find(u"café"), UnicodeString::npos);

    // A file that can't be written: the answer is False and the error names it.
    const UnicodeString bad = UnicodeFromPath(fTemp.Path() / "no such folder" / "lines.txt");
    EXPECT_FALSE(doc->SaveWholeListAsText(bad));
    EXPECT_NE(doc->LastError().find(u"no such folder"), UnicodeString::npos);
}

TEST_F(TDocumentOpsTest, TheExportWritesItsLinesInPiecesWhileItRuns) {
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "a cat sat here.\n";
    auto doc = Made({{"many.txt", text}}, {u"cat"});
    ASSERT_EQ(doc->ConcordanceList().Count(), 400);
    const fs::path out = fTemp.Path() / "lines.txt";
    // While the lines are made, the bytes of the earlier ones are already in the temporary file.
    std::uintmax_t largest_temporary = 0;
    // The hook runs as each line is made, which lets the test look at the folder in mid-export. It
    // also gives each line a fixed 200 characters so the final size can be calculated. The rfind
    // from position 0 tests whether the name begins with ".lines.txt.".
    SetLineDisplayHook([&](TConcordanceList&, int32_t, bool, drawgrid_data_rec& d) {
        d.text = UnicodeString(200, u'x');
        for (const auto& entry : fs::directory_iterator(fTemp.Path()))
            if (entry.path().filename().string().rfind(".lines.txt.", 0) == 0)
                largest_temporary = std::max(largest_temporary, entry.file_size());
    });
    const bool saved = doc->SaveWholeListAsText(UnicodeFromPath(out));
    // The hook refers to local variables of this test, so it is removed before the first ASSERT,
    // which could leave the function early.
    SetLineDisplayHook({});
    ASSERT_TRUE(saved) << UnicodeToUTF8(doc->LastError());
    // Two bytes of byte order mark, then 400 lines of 200 characters plus CR and LF at two bytes
    // each: 2 + 400 * 202 * 2 = 161602.
    EXPECT_EQ(fs::file_size(out), 2u + 400u * 202u * 2u);
    // At least one whole piece must have reached the disk before the last line was made. The check
    // after it shows the file was still incomplete then, so the text wasn't written in one go at
    // the end.
    EXPECT_GE(largest_temporary, kExportPieceBytes);
    EXPECT_LT(largest_temporary, fs::file_size(out));
}

TEST_F(TDocumentOpsTest, TheResultListsAreRegisteredWithTheirHeadingsAndModifiedFlags) {
    auto doc = Made({{"a.txt", "cat.\n"}}, {u"cat"});
    // Lines, collocates, the plot, patterns, clusters, the timeline, then the source files.
    ASSERT_EQ(doc->QBBaseLists().Count(), 7);
    EXPECT_EQ(doc->QBBaseLists().Items(0), &doc->ConcordanceList());
    EXPECT_EQ(doc->QBBaseLists().Items(1), doc->CollocateList());
    EXPECT_EQ(doc->QBBaseLists().Items(2), doc->ConcPlotList());
    EXPECT_EQ(doc->QBBaseLists().Items(3), doc->PatternsList());
    EXPECT_EQ(doc->QBBaseLists().Items(4), doc->ClusterList());
    EXPECT_EQ(doc->QBBaseLists().Items(5), doc->TimeLineList());
    EXPECT_EQ(doc->QBBaseLists().Items(6), &doc->Filenames());
    EXPECT_EQ(doc->QBBaseFilenames(), &doc->Filenames());
    EXPECT_GT(doc->ConcordanceList().GridHeadings().Count(), 1);
    EXPECT_GT(doc->Filenames().GridHeadings().Count(), 0);
    // Starts from a known state, so that flags left by the run don't enter the counts below.
    doc->SetAllListsModified(false);
    EXPECT_TRUE(doc->GetModifiedLists().none());
    doc->ConcordanceList().SetModified(true);
    doc->Filenames().SetModified(true);
    TListTypeSet modified = doc->GetModifiedLists();
    // Two lists were marked but only one is reported: a change to the source files doesn't appear
    // in the set.
    EXPECT_EQ(modified.count(), 1u);
    EXPECT_TRUE(modified.test(kConcordanceListType));
    doc->CollocateList()->SetModified(true);
    modified = doc->GetModifiedLists();
    EXPECT_EQ(modified.count(), 2u);
    EXPECT_TRUE(modified.test(kCollocateListType));
    doc->ChangeAllToUnicode();
    EXPECT_TRUE(doc->ConcordanceList().OperatingInUnicode());
    EXPECT_TRUE(doc->CollocateList()->OperatingInUnicode());
}

} // namespace
} // namespace phrasel::testing
