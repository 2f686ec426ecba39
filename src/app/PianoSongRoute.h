// Carries a piano song (.sng) to the piano window: opened in the main window, named on the
// command line or handed over by a later start. The song waits here until a piano window
// exists; it then becomes that window's SongFilename, which the window reads when it shows
// (the main window hides and shows it again around the hand-over). UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace steploom {

class FileCommands;
class formPlay;

class PianoSongRoute : public QObject {
    Q_OBJECT
public:
    // Listens to the main window's requests for a piano song.
    explicit PianoSongRoute(FileCommands& files);

    // A song for the piano window: given to the window there is, or kept for the next one.
    void request(const QString& path);
    // A piano window was made: it takes the song waiting, if any.
    void attach(formPlay* piano);
    const QString& waiting() const { return pending; }

private:
    QString pending;
    QPointer<formPlay> piano;
};

} // namespace steploom
