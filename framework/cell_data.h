#pragma once
// The cell data record: what a list tells its grid about one cell.
//
// To be completed with the cell data: an empty record so far, so that the lists can declare the
// operation that fills it.

namespace phrasel {

struct drawgrid_data_rec {};

} // namespace phrasel
