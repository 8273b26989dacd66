#pragma once

namespace vant {

class IndexTree;
struct SharedVariables;

// Builds the index of list views: the fixed nodes and one node per stored due date, newest
// first, folded. Selects nothing.
void carica_indice(IndexTree& indice, SharedVariables& module);

} // namespace vant
