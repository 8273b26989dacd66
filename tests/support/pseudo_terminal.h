#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

namespace vant::test {

// The terminal end that a user types into, and the tool's end as its standard input.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isOpen() const { return master_ >= 0 && !slaveName_.isEmpty(); }

    // Starts the tool's binary with this terminal as its standard input.
    void startTool(QProcess& process, const QProcessEnvironment& environment, const QStringList& arguments) const;

    bool type(const QByteArray& keys);
    // What the terminal has shown so far.
    QByteArray shown();

private:
    int master_ = -1;
    QByteArray slaveName_;
};

// Reads the tool's standard error until text is there.
bool waitForError(QProcess& process, QString& shown, const QString& text);

} // namespace vant::test
