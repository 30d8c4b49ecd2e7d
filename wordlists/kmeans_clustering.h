#pragma once
// A small matrix of doubles (TMatrix) and k-means clustering of its rows (kMeansClustering), as
// the key-words database's text export clusters its texts. The clustering is deterministic: the
// same matrix always gives the same clusters; docs/statistics.md states the seeding.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace phrasel {

// A matrix of doubles addressed by column and row, both 0-based; new elements are 0.
class TMatrix {
public:
    TMatrix() = default;
    TMatrix(int32_t columns, int32_t rows) { Resize(columns, rows); }

    // Sizes to columns × rows (negative sizes count as 0); every element becomes 0.
    void Resize(int32_t columns, int32_t rows);
    int32_t NrOfColumns() const { return fColumns; }
    int32_t NrOfRows() const { return fRows; }
    // std::out_of_range outside the matrix.
    double Elem(int32_t column, int32_t row) const;
    void SetElem(int32_t column, int32_t row, double value);

private:
    std::size_t IndexOf(int32_t column, int32_t row) const;

    int32_t fColumns = 0;
    int32_t fRows = 0;
    std::vector<double> fValues;
};

// The rows of data clustered into min(clusters, rows) groups by Lloyd's k-means over Euclidean
// distance. clusters_of_rows gets each row's cluster (0-based); centres gets one row per cluster
// (the mean of its rows) with data's columns. Seeding: the first centre is row 0; each next
// centre is the row farthest from its nearest centre so far (the lowest row on a tie). Rows are
// assigned to their nearest centre (the lowest cluster on a tie) until no row changes or after
// 100 rounds; a cluster left without rows keeps its centre. False (both outputs empty) for no rows,
// no columns or clusters below 1.
bool kMeansClustering(const TMatrix& data, int32_t clusters, std::vector<int32_t>& clusters_of_rows,
                      TMatrix& centres);

} // namespace phrasel
