#pragma once

namespace vant {

// The lists that the index offers, one for each kind of node.
enum class ListView {
    Editing, // every event, to add, change and delete them: "Aggiorna Lista Eventi"
    Today,   // what falls due today: "Lista Eventi Odierni"
    Stored,  // every event, to read and print: "Lista Eventi Memorizzati"
    OnDate,  // the events due on one date: a node under "Lista Eventi per Data"
    Expired, // the events whose next repetition has passed: "Lista Eventi Scaduti"
};

} // namespace vant
