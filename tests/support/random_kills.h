#pragma once

#include <QRandomGenerator>
#include <QtGlobal>

namespace vant::test {

// How many kills a kill test makes: the number in the environment variable, where it is set and
// above 0 (the sanitizer build sets a smaller one), otherwise fallback.
inline int killsWanted(const char* variable, int fallback) {
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue(variable, &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : fallback;
}

// The random moments of a kill test, from VANT_CRASH_SEED where it is set: the seed is shown, so
// that a failure can be replayed.
inline QRandomGenerator killMoments() {
    const quint32 seed = qEnvironmentVariableIsSet("VANT_CRASH_SEED") ? qgetenv("VANT_CRASH_SEED").toUInt()
                                                                      : QRandomGenerator::global()->generate();
    qInfo("seed %u (VANT_CRASH_SEED replays it)", seed);
    return QRandomGenerator(seed);
}

} // namespace vant::test
