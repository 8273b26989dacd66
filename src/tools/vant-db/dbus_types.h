#pragma once

namespace vant {

// Registers Qt D-Bus's types before anything reaches a bus. Qt 6.4 makes its table of types only
// with the first connection, after the thread that reads the buses; at exit the table is then
// destroyed first, and a message the thread still reads meanwhile finds no types and says so on
// standard error. Made before the thread, the table outlives it.
void registerDbusTypesFirst();

} // namespace vant
