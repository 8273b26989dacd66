#pragma once

#include "ui/image_list.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace vant {

class CaptionLabel;
class Clock;
class DbError;
class EventList;
class FrmAbout;
class IndexTree;
class LinePrinter;
class MessageBoxes;
struct SharedVariables;

// The main window: the index of views, the list title, the edit panel, the event list and the
// five command buttons. Its procedures keep the names their users know them by.
class Frmsca : public QWidget {
    Q_OBJECT

public:
    static inline const QString windowCaption = QStringLiteral("Vant - Gestione Scadenze");
    enum Button { Salva = 0, Elimina = 1, Stampa = 2, Esci = 3, About = 4 };

    Frmsca(SharedVariables& module, const Clock& clock, MessageBoxes& messages, LinePrinter& printer,
           QWidget* parent = nullptr);
    ~Frmsca() override;

    void elimina_scadenza();
    void salva_effetti();
    void start_aggiorna_scadenze();
    void start_scadenza_memorizzata();
    void start_scadenza();
    void start_scadenza_odierna();
    void start_scadenza_scaduta();
    void pulisci_form();
    void stampa();

    // Runs an action at the edge of a user event: a failure is shown, then fatalError follows.
    void guarded(const std::function<void()>& action);

    // The controls, by the names the program's procedures use.
    std::array<QPushButton*, 5> pulsanti{};
    CaptionLabel* lblint = nullptr;
    IndexTree* indice = nullptr;
    QMap<int, QLabel*> lblsca;
    QLineEdit* txtscad = nullptr;
    QLineEdit* txtrip = nullptr;
    QLineEdit* txtinfo = nullptr;
    EventList* lsteve = nullptr;
    const ImageList imgl = headerArrowImages();
    const ImageList imgl1 = folderImages();

    // "ASC;" or "DESC;": the direction of the column sort.
    QString ordine_scadenza;
    // Position from 1 of the row loaded into the edit panel, 0 for none.
    int riga_selezionata = 0;
    // The ID of the event that the row click loaded; a save or delete acts on it and no other.
    std::optional<qint64> evento_caricato;

    FrmAbout* aboutBox() const;

Q_SIGNALS:
    // A failure was shown; the program must end.
    void fatalError();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void setTabOrderChain();
    void pulsanti_Click(int index);
    void indice_NodeClick(QTreeWidgetItem* node);
    void lblint_Change();
    void lsteve_ColumnClick(int column);
    void lsteve_ItemClick(int row);
    void makeDefault(Button button);
    void showAbout();
    void fillEventRows();
    QDate today() const;

    SharedVariables& module_;
    const Clock& clock_;
    MessageBoxes& messages_;
    LinePrinter& printer_;
    QPointer<FrmAbout> about_;
};

} // namespace vant
