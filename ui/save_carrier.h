#pragma once

#include <QObject>
#include <QString>

class QWebEnginePage;
class QWebEngineProfile;

namespace kelo::ui {

/// Earlier players kept games' saves in the web engine's own storage inside the save folder.
/// This carries them, once, into the games' own folders (a game that has saved since keeps its
/// own), then removes the web engine's files from the save folder and from the engine's data
/// folder. Saves that name no game stay behind: no game could read them.
class TSaveCarrier : public QObject {
    Q_OBJECT
  public:
    /// Whether `saveFolder` holds the web engine's storage of an earlier player.
    static bool IsNeeded(const QString& saveFolder);

    /// Starts carrying at once; Done follows, also when nothing could be read.
    explicit TSaveCarrier(QString saveFolder, QObject* parent = nullptr);
    ~TSaveCarrier() override;

  signals:
    void Done();

  private:
    void Read();
    void Carry(const QString& entries);
    void Finish();

    QString saveFolder_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    bool done_ = false;
};

}  // namespace kelo::ui
