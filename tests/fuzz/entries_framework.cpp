// Fuzz entries of the framework's readers: the formula block, the headings stream, colour
// categories, plot data and the whole saved-list stream.

#include <memory>

#include "framework/colour_categories.h"
#include "framework/headings.h"
#include "framework/parser.h"
#include "framework/plot_data_list.h"
#include "framework/result_list.h"
#include "framework/result_list_base.h"
#include "platform/stream_pieces.h"
#include "tests/framework/test_lists.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"

namespace phrasel::fuzz {

namespace {

// A word entry whose record is its word as a counted string.
class TFuzzWordEntry : public testing::TTestWordEntry {
public:
    using TTestWordEntry::TTestWordEntry;
    // Reads just what SaveToStream writes, one counted string, so the two must change together.
    // Both ignore the Unicode flag, which gives the record a single shape.
    bool ReadFromStream(TQBStream& Stream, bool /*use_Unicode*/) override {
        w = ReadAString(Stream);
        return true;
    }
    bool SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) override {
        WriteAString(Stream, w);
        return true;
    }
};

// A word list of those entries, its compares bound as a word list binds them; cell (c, r) of
// its numbers is c * 10 + r, for the formulas.
class TFuzzWordList : public TQBBaseList {
public:
    explicit TFuzzWordList(TListType list_type = 0)
        : TQBBaseList(EntriesClassOf<TFuzzWordEntry>(), 7, true, 1252, 0x0409, list_type, 0) {
        // The functions set here capture this, so a list must stay at the address where it was
        // built. The code below builds it in place or behind a unique_ptr.
        CompareWordsFunct = [this](TQBBaseListObject* e) {
            return comparefunct(LCID(), testing::WordEntry(e)->w, base_compare_pointer);
        };
        FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
            return PosWordComparison(testing::WordEntry(e)->w, at_start, at_end, is_number);
        };
        // Column 2 gives 20, 21, 22 and 23 over rows 0 to 3, so with the four rows of
        // Fuzz_formulas a value tells which cell it came from.
        OnNumericalData = [](int32_t col, int32_t row) { return static_cast<float>(col * 10 + row); };
        AfterConstruction();
    }
    float NumericalData(int32_t ACol, int32_t ARow) override { return OnNumericalData(ACol, ARow); }
};

// Runs save on a new memory stream and hands over the bytes. A false result becomes a mismatch, so
// a failed write can't pass for an empty one. The seed makers use it as well.
template <class TSave> std::string Saved(TSave save) {
    TQBMemoryStream stream;
    if (!save(stream))
        throw EFuzzMismatch("a list that was read could not be written again");
    return stream.TakeBytes();
}

// Reads the bytes with read (into a fresh object each time); when that succeeds, writes, reads
// the written bytes and writes again: both writes must be equal.
template <class TObject, class TMake, class TRead, class TSave>
void RoundTrip(std::string_view what, std::string bytes, TMake make, TRead read, TSave save) {
    std::unique_ptr<TObject> first = make();
    TQBMemoryStream in(std::move(bytes));
    // Refused input is an ordinary end of the run. Once the first read has succeeded, every later
    // failure is a mismatch.
    if (!read(*first, in))
        return;
    // The input itself is not compared with this write, because a reader may accept bytes in a
    // form that the writer would lay out differently. Only the two writes have to agree.
    const std::string once = Saved([&](TQBStream& s) { return save(*first, s); });
    // A new object, so that nothing left over from the first read can hide a value missing from
    // the written bytes.
    std::unique_ptr<TObject> second = make();
    TQBMemoryStream again(once);
    if (!read(*second, again))
        throw EFuzzMismatch(std::string(what) + ": what was written can't be read back");
    ExpectSameBytes(what, once, Saved([&](TQBStream& s) { return save(*second, s); }));
}

// Seeds_formulas translates its formulas against these columns. The names it quotes, "Freq" and
// "Texts", have to be among them.
TFormulaColumns FuzzColumns() {
    return {{u"N", 0, false}, {u"Word", 1, false}, {u"Freq", 2, false}, {u"Texts", 3, false}};
}

} // namespace

// ---- Formula block ----

void Fuzz_formulas(TFuzzInput data) {
    ResetFuzzState();
    TFuzzWordList list;
    // Four rows give the formulas cells to work on. The list is shared by both passes and isn't
    // part of the bytes written.
    for (int i = 0; i < 4; ++i)
        list.AddWordEntry(u"w");
    RoundTrip<TParseFormulaHandler>(
        "formula block", Bytes(data), [] { return std::make_unique<TParseFormulaHandler>(); },
        [&](TParseFormulaHandler& h, TQBStream& s) {
            // The evaluation below runs inside the read step, so it happens in both passes before
            // the handler is saved. Any change it makes to the handler is then made on both sides
            // of the comparison.
            if (!h.ReadFromStream(s))
                return false;
            // Every formula read is evaluated at every row; an erroneous one gives the marker.
            for (int32_t f = 0; f < h.Count(); ++f)
                for (int32_t r = 0; r < list.Count(); ++r)
                    (void)h.GetComputedValue(f, &list, 0, r, ValuNodeClassOf<TGeneralValue>());
            return true;
        },
        [](TParseFormulaHandler& h, TQBStream& s) { return h.SaveToStream(s); });
}

std::vector<std::string> Seeds_formulas() {
    std::vector<std::string> seeds;
    const TFormulaColumns columns = FuzzColumns();
    // The sets grow from no formula at all to one, two and four, so the seeds include an empty
    // block and blocks with several formulas.
    for (std::initializer_list<UnicodeStringView> formulas :
         {std::initializer_list<UnicodeStringView>{}, {u"\"Freq\"*2"}, {u"sqrt(\"Freq\")+-3", u"rel(2)/abs(3;1)"},
          {u"(1.5+2)*[4-\"Texts\"]", u"pi*exp(1)-log(10)", u"sqr(sin(1))+cos(0)", u"relC(2)"}}) {
        // A new handler for each set, otherwise a seed would also hold the formulas of the sets
        // before it.
        TParseFormulaHandler h;
        for (UnicodeStringView f : formulas)
            h.Translate_A_String(columns, f);
        seeds.push_back(Saved([&](TQBStream& s) { return h.SaveToStream(s); }));
    }
    return seeds;
}

// ---- Headings stream (the customised headings file and the heading part of saved lists) ----

void Fuzz_headings(TFuzzInput data) {
    ResetFuzzState();
    // The list type byte decides which standard set a short stream falls back to.
    RoundTrip<TGridHeaderList>(
        "headings stream", Bytes(data), [] { return std::make_unique<TGridHeaderList>(0); },
        [](TGridHeaderList& h, TQBStream& s) {
            if (!h.ReadFromStream(s))
                return false;
            // The headings just read are put to use, every column included, and the results
            // dropped. What matters is that the calls cope with whatever the stream held.
            h.LastVisibleColumn();
            for (int32_t i = 0; i < h.Count(); ++i)
                (void)h.ColumnTotalData(i);
            return true;
        },
        [](TGridHeaderList& h, TQBStream& s) { return h.SaveToStream(s); });
}

std::vector<std::string> Seeds_headings() {
    std::vector<std::string> seeds;
    for (TListType type : {TListType{10}, TListType{17}, TListType{19}, TListType{0}}) {
        std::unique_ptr<TGridHeaderList> h = MakeDefaultGridHeaderList(type);
        seeds.push_back(Saved([&](TQBStream& s) { return h->SaveToStream(s); }));
    }
    return seeds;
}

// ---- The customised headings file ----

namespace {

// The index is masked with 7, so there must be eight entries. The order counts too:
// Seeds_customised_headings puts indexes 0, 1 and 3 into its seeds, which stand for types 10, 0
// and 19.
constexpr TListType kCustomisedTypes[] = {10, 0, 17, 19, 13, 5, 12, 1};

std::string SavedHeadings(TGridHeaderList& h) {
    return Saved([&](TQBStream& s) { return h.SaveToStream(s); });
}

} // namespace

// Input: a byte choosing the list type (low 3 bits), then the customised file of that type.
void Fuzz_customised_headings(TFuzzInput data) {
    ResetFuzzState();
    if (data.empty())
        return;
    // The mask lets any byte choose a type: 11 & 7 is 3, which gives type 19.
    const TListType type = kCustomisedTypes[data[0] & 7];
    const UnicodeString file = CustomisedHeadingsFileName(type);
    // The file has to be in place before LoadStandardSet runs. An input of one byte leaves it
    // empty.
    WritePlainFile(file, AsChars(data.subspan(1)));
    TGridHeaderList first(type);
    first.LoadStandardSet(type);
    // Without this flag the headings did not come from the input, and there is nothing to compare.
    if (!first.custom_list_read)
        return;
    ExpectSame("customised headings written", first.SaveAsCustomised(type));
    // Taken from the object in memory, while second is loaded through the customised file. The
    // comparison thus covers SaveAsCustomised and the loading together.
    const std::string once = SavedHeadings(first);
    TGridHeaderList second(type);
    second.LoadStandardSet(type);
    ExpectSame("customised headings read back", second.custom_list_read);
    ExpectSameBytes("customised headings", once, SavedHeadings(second));
}

std::vector<std::string> Seeds_customised_headings() {
    std::vector<std::string> seeds;
    for (uint8_t i : {0, 1, 3}) {
        std::unique_ptr<TGridHeaderList> h = MakeDefaultGridHeaderList(kCustomisedTypes[i]);
        // A changed width and caption make the seed differ from the standard set.
        h->SetColumnWidth(1, 333);
        h->SetHeadingCaption(1, u"My caption");
        // The first byte is the index itself, which the mask in the entry leaves unchanged, so the
        // headings are read as the type they were made for.
        seeds.push_back(std::string(1, static_cast<char>(i)) + SavedHeadings(*h));
    }
    return seeds;
}

// ---- Colour-category holder stream ----

void Fuzz_colour_categories(TFuzzInput data) {
    ResetFuzzState();
    RoundTrip<TColourCategoryRecsHolder>(
        "colour category", Bytes(data), [] { return std::make_unique<TColourCategoryRecsHolder>(); },
        [](TColourCategoryRecsHolder& h, TQBStream& s) {
            if (!h.LoadFromStream(s))
                return false;
            (void)CategoryMet(h.data);
            // Each category's own fields drive the extraction, so odd settings or spans from the
            // stream reach it. The results are dropped.
            for (const TColourCategoryRec& c : h.data)
                (void)ExtractNeighbourContext(c.how(), c.s_seek_low, c.neighbour_word, c.seek_low_flags(), 1,
                                              c.word_span());
            return true;
        },
        [](TColourCategoryRecsHolder& h, TQBStream& s) { return h.SaveToStream(s); });
}

std::vector<std::string> Seeds_colour_categories() {
    // The two categories fill different fields: the first a neighbour word and a span, the second
    // a numerical range joined by "or".
    TColourCategoryRecsHolder h;
    h.data[0].Sethow(cct_around_neighbour);
    h.data[0].Setcolour(0x00FF00);
    h.data[0].Setword_span(3);
    h.data[0].s_seek_low = u"bank";
    h.data[0].neighbour_word = u"river";
    h.data[1].Sethow(cct_between);
    h.data[1].Setdata_numerical(true);
    // The bounds are given twice, as numbers here and as text below, and the pairs agree: 2 with
    // "2", 9.5 with "9.5".
    h.data[1].Setn_seek_low(2);
    h.data[1].Setn_seek_high(9.5f);
    h.data[1].s_seek_low = u"2";
    h.data[1].s_seek_high = u"9.5";
    h.data[1].Setlink_type(TColourCatLinkType::ccl_or);
    TColourCategoryRecsHolder empty;
    return {Saved([&](TQBStream& s) { return h.SaveToStream(s); }),
            Saved([&](TQBStream& s) { return empty.SaveToStream(s); })};
}

// ---- Plot data list stream ----

void Fuzz_plot_data(TFuzzInput data) {
    ResetFuzzState();
    RoundTrip<TGeneralPlotDataList>(
        "plot data", Bytes(data), [] { return std::make_unique<TGeneralPlotDataList>(1000, 8); },
        [](TGeneralPlotDataList& l, TQBStream& s) {
            // The counts and the dispersion are computed in both passes before the list is saved,
            // from whatever positions the stream gave.
            if (!l.ReadFromStream(s))
                return false;
            (void)l.DivisionCounts();
            (void)l.ComputedDispersion();
            return true;
        },
        [](TGeneralPlotDataList& l, TQBStream& s) { return l.SaveToStream(s); });
}

std::vector<std::string> Seeds_plot_data() {
    // With 1000 words in 8 divisions of 125, the positions 5, 480 and 999 lie in the first, fourth
    // and last division. The middle one has an empty text.
    TGeneralPlotDataList l(1000, 8);
    l.Add({5, u"the first hit"});
    l.Add({480, u""});
    l.Add({999, u"and the last one"});
    // Built with other sizes than the list that Fuzz_plot_data reads into.
    TGeneralPlotDataList empty(10, 2);
    return {Saved([&](TQBStream& s) { return l.SaveToStream(s); }),
            Saved([&](TQBStream& s) { return empty.SaveToStream(s); })};
}

// ---- Saved-list stream ----

namespace {

// The headings are made for type 0, the default list type of TFuzzWordList, and are handed over to
// the list. Both passes and the seeds start from this same state.
std::unique_ptr<TFuzzWordList> NewFuzzList() {
    auto list = std::make_unique<TFuzzWordList>();
    list->SetGridHeadings(MakeDefaultGridHeaderList(0));
    return list;
}

} // namespace

void Fuzz_saved_list(TFuzzInput data) {
    ResetFuzzState();
    RoundTrip<TFuzzWordList>(
        "saved list", Bytes(data), [] { return NewFuzzList(); },
        [](TFuzzWordList& l, TQBStream& s) { return l.ReadFromStream(s); },
        [](TFuzzWordList& l, TQBStream& s) { return l.SaveToStream(s); });
}

std::vector<std::string> Seeds_saved_list() {
    std::vector<std::string> seeds;
    {
        // The first seed is a list with headings but no entries.
        std::unique_ptr<TFuzzWordList> l = NewFuzzList();
        seeds.push_back(Saved([&](TQBStream& s) { return l->SaveToStream(s); }));
    }
    {
        std::unique_ptr<TFuzzWordList> l = NewFuzzList();
        for (UnicodeStringView w : {u"zebra", u"apple", u"mango", u"kiwi", u"plum"})
            l->AddWordEntry(w);
        // A join, a mark, a category and an extra-font run make every part of the private block.
        TQBBaseListObject* first = l->GetEntry(0);
        // The private object is made before anything that belongs in it is set. The order matters
        // most for entry 3, where privateobj is used directly. Entry 4 is given none here, so the
        // seed also holds an entry left as it was added.
        first->EnsurePrivateObjExists();
        first->JoinFrom(l->GetEntry(1));
        l->GetEntry(2)->EnsurePrivateObjExists();
        l->GetEntry(2)->SetCategory(TStringColumnAndColourRec{1, 0x00FF00, u"fruit"});
        l->GetEntry(3)->EnsurePrivateObjExists();
        l->GetEntry(3)->privateobj->SetMarcacao(1);
        l->NewParseStringAdded(u"rel(2)*2");
        seeds.push_back(Saved([&](TQBStream& s) { return l->SaveToStream(s); }));
    }
    return seeds;
}

} // namespace phrasel::fuzz
