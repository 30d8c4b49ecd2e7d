/*
 * Keeps numbers in one bounds-checked vector and groups the rows of such a matrix around moving
 * centres. The clustering first picks starting centres from the data rows, then alternates two
 * steps: giving every row its nearest centre and moving each centre to the mean of its rows. Both
 * phases rest on NearestCentre, whose limit lets the seeding look at just the centres already
 * placed. Nothing is random, so the result is repeatable.
 */
#include "wordlists/kmeans_clustering.h"

#include <algorithm>
#include <stdexcept>

namespace phrasel {

namespace {

constexpr int32_t kMaxRounds = 100;

// The square root is left out because distances are just compared, and their order is the same
// without it.
double SquaredDistance(const TMatrix& data, int32_t row, const TMatrix& centres, int32_t centre) {
    double sum = 0;
    for (int32_t c = 0; c < data.NrOfColumns(); ++c) {
        const double d = data.Elem(c, row) - centres.Elem(c, centre);
        sum += d * d;
    }
    return sum;
}

// The nearest centre among the first `used` (the lowest on a tie).
int32_t NearestCentre(const TMatrix& data, int32_t row, const TMatrix& centres, int32_t used) {
    int32_t best = 0;
    double best_distance = SquaredDistance(data, row, centres, 0);
    for (int32_t k = 1; k < used; ++k) {
        const double d = SquaredDistance(data, row, centres, k);
        if (d < best_distance) {
            best = k;
            best_distance = d;
        }
    }
    return best;
}

void CopyRowToCentre(const TMatrix& data, int32_t row, TMatrix& centres, int32_t centre) {
    for (int32_t c = 0; c < data.NrOfColumns(); ++c)
        centres.SetElem(c, centre, data.Elem(c, row));
}

} // namespace

void TMatrix::Resize(int32_t columns, int32_t rows) {
    fColumns = std::max(columns, 0);
    fRows = std::max(rows, 0);
    fValues.assign(static_cast<size_t>(fColumns) * static_cast<size_t>(fRows), 0.0);
}

size_t TMatrix::IndexOf(int32_t column, int32_t row) const {
    if (column < 0 || column >= fColumns || row < 0 || row >= fRows)
        throw std::out_of_range("matrix element outside the matrix");
    // Rows lie one after another: in a matrix of 3 columns, column 1 of row 2 is value 2 * 3 + 1 =
    // 7.
    return static_cast<size_t>(row) * static_cast<size_t>(fColumns) + static_cast<size_t>(column);
}

double TMatrix::Elem(int32_t column, int32_t row) const {
    return fValues[IndexOf(column, row)];
}

void TMatrix::SetElem(int32_t column, int32_t row, double value) {
    fValues[IndexOf(column, row)] = value;
}

bool kMeansClustering(const TMatrix& data, int32_t clusters, std::vector<int32_t>& clusters_of_rows,
                      TMatrix& centres) {
    clusters_of_rows.clear();
    centres.Resize(0, 0);
    const int32_t rows = data.NrOfRows();
    const int32_t columns = data.NrOfColumns();
    if (rows <= 0 || columns <= 0 || clusters < 1)
        return false;
    const int32_t k = std::min(clusters, rows);
    centres.Resize(columns, k);
    CopyRowToCentre(data, 0, centres, 0);
    for (int32_t used = 1; used < k; ++used) {
        int32_t farthest = 0;
        // Any real distance beats -1, so row 0 is taken when every row already sits on a centre.
        // The duplicate centre then gets no rows, as ties go to the lower index.
        double farthest_distance = -1;
        for (int32_t row = 0; row < rows; ++row) {
            const double d = SquaredDistance(data, row, centres, NearestCentre(data, row, centres, used));
            if (d > farthest_distance) {
                farthest = row;
                farthest_distance = d;
            }
        }
        CopyRowToCentre(data, farthest, centres, used);
    }
    // -1 matches no cluster, so the first round always counts as changed and the means are
    // computed at least once.
    clusters_of_rows.assign(static_cast<size_t>(rows), -1);
    for (int32_t round = 0; round < kMaxRounds; ++round) {
        bool changed = false;
        for (int32_t row = 0; row < rows; ++row) {
            const int32_t nearest = NearestCentre(data, row, centres, k);
            if (nearest != clusters_of_rows[row]) {
                clusters_of_rows[row] = nearest;
                changed = true;
            }
        }
        // Unchanged rows mean the centres already hold these rows' means, so stopping before the
        // sums loses nothing.
        if (!changed)
            break;
        std::vector<int32_t> members(static_cast<size_t>(k), 0);
        TMatrix sums(columns, k);
        for (int32_t row = 0; row < rows; ++row) {
            const int32_t cluster = clusters_of_rows[row];
            ++members[cluster];
            for (int32_t c = 0; c < columns; ++c)
                sums.SetElem(c, cluster, sums.Elem(c, cluster) + data.Elem(c, row));
        }
        for (int32_t cluster = 0; cluster < k; ++cluster)
            if (members[cluster] > 0)
                for (int32_t c = 0; c < columns; ++c)
                    centres.SetElem(c, cluster, sums.Elem(c, cluster) / members[cluster]);
    }
    return true;
}

} // namespace phrasel
