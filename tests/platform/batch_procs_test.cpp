/*
 * Exercises a shared record of batch settings and progress callbacks, and the rule that makes an
 * archive file name from a given name. The record is reached by reference, so a change to it lasts
 * until a reset puts the defaults back. The archive name cases need no reset, since they build a
 * record of their own.
 */
#include "platform/batch_procs.h"

#include <gtest/gtest.h>

namespace phrasel {
namespace {

// Resets on both sides of a test: a callback may capture a test's locals by reference, and must
// not stay in the shared record once those locals are gone.
class BatchProceduresTest : public ::testing::Test {
protected:
    void SetUp() override { ResetBatchProcedures(); }
    void TearDown() override { ResetBatchProcedures(); }
};

TEST_F(BatchProceduresTest, WithNoBatchSetUpTheProgressEventsDoNothing) {
    TBatchProceduresRec& batch = BatchProcedures();
    EXPECT_EQ(batch.mode, bm_no_batch);
    EXPECT_EQ(batch.files_saved, 0);
    ASSERT_TRUE(batch.OnBatchFileNameAndMaxN);
    ASSERT_TRUE(batch.OnProgressing);
    batch.OnBatchFileNameAndMaxN(u"/data/batch/file", u"concordancing", -1);
    batch.OnProgressing(3);
    TDummy dummy;
    dummy.Fred(u"", u"", 0);
    dummy.Jim(0);
    dummy.Mary(nullptr, u"x");
}

TEST_F(BatchProceduresTest, ResetPutsBackTheDefaultsAfterABatchReplacedThem) {
    int steps = 0;
    BatchProcedures().OnProgressing = [&](int32_t) { ++steps; };
    BatchProcedures().mode = bm_file_per_folder_amalgamated;
    BatchProcedures().ZipShortFilename = u"x";
    BatchProcedures().OnProgressing(1);
    EXPECT_EQ(steps, 1);
    ResetBatchProcedures();
    BatchProcedures().OnProgressing(2);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(BatchProcedures().mode, bm_no_batch);
    EXPECT_TRUE(BatchProcedures().ZipShortFilename.empty());
}

TEST(ZipArchiveNameTest, EmptyNamesAndMissingExtensions) {
    struct TCase {
        const char16_t* given;
        const char16_t* used;
    };
    // A trailing dot and a leading dot do not count as an extension: "results." and ".hidden" both
    // end up with .zip, while "results.tar" keeps the extension it has.
    const TCase cases[] = {
        {u"", u"batch.zip"},
        {u"results", u"results.zip"},
        {u"results.zip", u"results.zip"},
        {u"results.tar", u"results.tar"},
        {u"results.", u"results.zip"},
        {u"2024_Dec_17_at_09_30", u"2024_Dec_17_at_09_30.zip"},
        {u".hidden", u".hidden.zip"},
        // A folder in the name would put the archive outside the batch folder.
        {u"../../elsewhere/evil", u"evil.zip"},
        {u"/abs/path.zip", u"path.zip"},
        {u"..", u"batch.zip"},
        {u"sub/", u"batch.zip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZipArchiveShortName(c.given), c.used)
            << std::string(c.given, c.given + std::char_traits<char16_t>::length(c.given));
    TBatchProceduresRec batch;
    batch.ZipShortFilename = u"corpus";
    EXPECT_EQ(batch.ZipFilenameToUse(), u"corpus.zip");
}

} // namespace
} // namespace phrasel
