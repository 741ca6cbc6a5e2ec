/*
 * Edits one TbCogeTmp row for the accounting link of a registration; Execute appends and seeds the
 * row, then runs the dialog modally. Leaving the reason box looks the code up with FindReason and
 * fills the description, the debit/credit letters and both accounts. Each side's account is split
 * over three unbound boxes of 2, 2 and 4 characters; ShowAccounts copies the row into them, and
 * takeOverSide copies them back into Conto or Contropartita. F4 opens TFrmRCau or TFrmRPCN, F2
 * confirms and writes through WriteCoge, F5 clears and ESC cancels. closing_ and clearing_ keep
 * the exit handlers idle while the dialog closes or clears.
 */
#include "FrmTrasferimentoCoge.h"

#include "ui/SearchListDialog.h"

#include "DmCoge.h"
#include "FrmRCau.h"
#include "FrmRPCN.h"

#include "foundation/MessageService.h"
#include "foundation/NemboLib.h"
#include "store/Table.h"
#include "ui/FocusDBDateEdit.h"
#include "ui/FocusDBEdit.h"
#include "ui/FocusEdit.h"
#include "ui/FormBuild.h"
#include "ui/ScreenStyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScopeGuard>
#include <QTimer>

// the heading's picture lives in the library's resources
static void initCogeResources() {
    // Qt's resource macro cannot be used inside a namespace, so it sits in this file-scope
    // function; the constructor calls it before kPicture is loaded.
    Q_INIT_RESOURCE(coge);
}

namespace {
// These texts go into lg while the matching box has the focus, and lg is hidden again on exit.
const QString kLegendCausali = QStringLiteral("Con <F4> attiva ricerca Causali");
const QString kLegendConti = QStringLiteral("Con <F4> attiva ricerca Piano dei Conti");
const QString kLegendAbbuono = QStringLiteral("s = saldo, a = abbuono, vuoto: non significativo");
} // namespace

const char* const TFrmTrasferimentoCoge::kPicture = ":/giroconto/coge.jpg";

TFrmTrasferimentoCoge::TFrmTrasferimentoCoge(TDmCoge* dm, QWidget* parent)
    : QDialog(parent), dm_(dm) {
    initCogeResources();
    setObjectName(QStringLiteral("FrmTrasferimentoCoge"));
    setWindowTitle(QStringLiteral("Aggancio Contabile"));
    // no border icons: F2 with Yes and ESC are the ways out
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    buildWindow();
}

TFrmTrasferimentoCoge::~TFrmTrasferimentoCoge() = default;

// ------------------------------------------------------------------ window

FocusDBEdit* TFrmTrasferimentoCoge::makeDbBox(const char* name, const char* field, int x, int y,
                                              int w) {
    // Every data box is bound to a TbCogeTmp field and goes through commonKey, so F2, F5 and ESC
    // act in every one of them.
    auto* e = Form::dataBox<FocusDBEdit>(this, name, QRect(x, y, w, 21), dm_->TbCogeTmp,
                                         QString::fromLatin1(field));
    e->OnKeyDown = [this](QKeyEvent* k) { return commonKey(k); };
    return e;
}

FocusEdit* TFrmTrasferimentoCoge::makeAccountBox(const char* name, int x, int y, int w,
                                                 int maxLen) {
    // Account boxes are not bound to the row; their text reaches Conto or Contropartita only
    // through takeOverSide.
    auto* e = new FocusEdit(this, BaseEdit::InputKind::Integer);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, w, 21);
    e->setMaxLength(maxLen);
    e->setSearchHint(htCau);
    e->OnKeyDown = [this, e](QKeyEvent* k) { return accountKey(e, k); };
    connect(e, &BaseEdit::entered, this, [this] { accountBoxEnter(); });
    connect(e, &BaseEdit::exited, this, [this, e] { accountBoxExit(e); });
    return e;
}

void TFrmTrasferimentoCoge::buildWindow() {
    setFixedSize(560, 420);
    ScreenStyle::setBackground(this, ScreenStyle::bodyColour());

    // heading: the picture and the title
    auto* band = new QLabel(this);
    band->setObjectName(QStringLiteral("pnHeader"));
    band->setGeometry(0, 0, 560, 41);
    ScreenStyle::setBackground(band, ScreenStyle::headerColour());
    band->setFrameShape(QFrame::Panel);
    band->setFrameShadow(QFrame::Raised);
    Picture = new QLabel(this);
    Picture->setObjectName(QStringLiteral("Picture"));
    Picture->setGeometry(6, 4, 32, 32);
    Picture->setPixmap(QPixmap(QString::fromLatin1(kPicture)));
    QLabel* title = Form::label(this, QStringLiteral("AGGANCIO CONTABILE"), QRect(48, 0, 500, 41),
                                16, "lbTitolo");
    title->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);

    htCau = BaseEdit::makeSearchHint(this, QStringLiteral("htCau"));
    // the rows are close together: a slim hint right under the box, clear of the captions
    htCau->setFont(ScreenStyle::font(10, true));
    htCau->setFixedHeight(13);
    htCau->adjustSize();

    Form::label(this, QStringLiteral("Causale"), QPoint(10, 48));
    Form::label(this, QStringLiteral("Descrizione causale"), QPoint(70, 48));
    Form::label(this, QStringLiteral("Descrizione aggiuntiva"), QPoint(330, 48));
    dbCau = makeDbBox("dbCau", "Causale", 10, 65, 40);
    dbCau->setCharCase(BaseEdit::CharCaseKind::Upper);
    dbCau->setSearchHint(htCau);
    // This handler replaces the one makeDbBox set, so it has to fall back to commonKey itself; the
    // list opens at the dialog's top.
    dbCau->OnKeyDown = [this](QKeyEvent* k) {
        if (k->key() == Qt::Key_F4) {
            searchReason(y());
            return true;
        }
        return commonKey(k);
    };
    connect(dbCau, &BaseEdit::entered, this, [this] { dbCauEnter(); });
    connect(dbCau, &BaseEdit::exited, this, [this] { dbCauExit(); });
    DBDESCAU = makeDbBox("DBDESCAU", "DescrizioneCausale", 70, 65, 250);
    dbDesAggiuntiva = makeDbBox("dbDesAggiuntiva", "DescrizioneAggiuntiva", 330, 65, 150);

    // the captions of one side of the entry, from its title's height
    auto sideCaptions = [this](const QString& title, const char* titleName, int y) {
        Form::label(this, title, QPoint(10, y), 13, titleName);
        Form::label(this, QStringLiteral("(d/a)"), QPoint(6, y + 17));
        Form::label(this, QStringLiteral("Conto"), QPoint(44, y + 17));
        Form::label(this, QStringLiteral("Descrizione conto"), QPoint(156, y + 17));
    };
    sideCaptions(QStringLiteral("PARTITA"), "lbPartita", 100);
    dbDAP = makeDbBox("dbDAP", "DaAvConto", 10, 134, 22);
    edMastroP = makeAccountBox("edMastroP", 40, 134, 28, 2);
    EdContoP = makeAccountBox("EdContoP", 72, 134, 28, 2);
    edScontoP = makeAccountBox("edScontoP", 104, 134, 44, 4);
    edDesP = Form::displayLine(this, "edDesP", QRect(156, 134, 320, 21), Qt::black, false);

    sideCaptions(QStringLiteral("CONTROPARTITA"), nullptr, 166);
    dbDAC = makeDbBox("dbDAC", "DaAvContropartita", 10, 200, 22);
    edMastroC = makeAccountBox("edMastroC", 40, 200, 28, 2);
    edContoC = makeAccountBox("edContoC", 72, 200, 28, 2);
    edScontoC = makeAccountBox("edScontoC", 104, 200, 44, 4);
    edDesC = Form::displayLine(this, "edDesC", QRect(156, 200, 320, 21), Qt::black, false);
    // The debit/credit boxes take only d or a (see debitCreditKey) and show the letter in lower
    // case.
    for (FocusDBEdit* dc : {dbDAP, dbDAC}) {
        dc->setCharCase(BaseEdit::CharCaseKind::Lower);
        dc->OnKeyDown = [this](QKeyEvent* k) { return debitCreditKey(k); };
    }

    Form::label(this, QStringLiteral("IMPORTI DELL'OPERAZIONE"), QPoint(10, 232));
    Form::label(this, QStringLiteral("Entrata"), QPoint(10, 249));
    Form::label(this, QStringLiteral("Uscita"), QPoint(130, 249));
    Form::label(this, QStringLiteral("Varie"), QPoint(250, 249));
    Form::label(this, QStringLiteral("Abbuono (s/a)"), QPoint(370, 249));
    dbEntrata = makeDbBox("dbEntrata", "ImportoEntrata", 10, 266, 110);
    dbUscita = makeDbBox("dbUscita", "ImportoUscita", 130, 266, 110);
    dbvarie = makeDbBox("dbvarie", "Varie", 250, 266, 110);
    dbAbbuono = makeDbBox("dbAbbuono", "Abbuono", 370, 266, 22);
    for (FocusDBEdit* a : {dbEntrata, dbUscita, dbvarie})
        a->setAlignment(Qt::AlignRight);
    // The abbuono box shows its own legend in lg while it has the focus.
    connect(dbAbbuono, &BaseEdit::entered, this, [this] {
        lg->setText(kLegendAbbuono);
        lg->show();
    });
    connect(dbAbbuono, &BaseEdit::exited, this, [this] { lg->hide(); });

    Form::label(this, QStringLiteral("N. Documento"), QPoint(10, 300));
    Form::label(this, QStringLiteral("Data"), QPoint(120, 300));
    Form::label(this, QStringLiteral("N. Riferimento"), QPoint(240, 300));
    Form::label(this, QStringLiteral("Anno"), QPoint(350, 300));
    dbdoc = makeDbBox("dbdoc", "NumeroDocumento", 10, 317, 100);
    dbdatadoc = Form::dataBox<FocusDBDateEdit>(this, "dbdatadoc", QRect(120, 317, 110, 21),
                                               dm_->TbCogeTmp, QStringLiteral("DataDocumento"));
    dbdatadoc->OnKeyDown = [this](QKeyEvent* k) { return commonKey(k); };
    dbRif = makeDbBox("dbRif", "Riferimento", 240, 317, 100);
    dbAnno = makeDbBox("dbAnno", "Anno", 350, 317, 50);

    lg = new QLabel(this);
    lg->setObjectName(QStringLiteral("lg"));
    lg->setGeometry(10, 352, 540, 22);
    QPalette lp = lg->palette();
    lp.setColor(QPalette::Window, ScreenStyle::hintColour());
    lp.setColor(QPalette::WindowText, ScreenStyle::navy());
    lg->setPalette(lp);
    lg->setAutoFillBackground(true);
    lg->setFont(ScreenStyle::font(12, true));
    lg->setFrameShape(QFrame::Box);
    lg->hide();

    Legenda = Form::legend(
        this, "Legenda", QRect(10, 384, 540, 26),
        QStringLiteral("FUNZIONI: <F2> Fine inserimento  <F5> Pulizia campi  <ESC> Abbandona"));
    Legenda->setFont(ScreenStyle::font(13, true));
    Legenda->setAlignment(Qt::AlignCenter);

    // The tab order follows the screen: reason, the partita side, the contropartita side, amounts,
    // then document data.
    const QList<QWidget*> order{dbCau,     DBDESCAU,  dbDesAggiuntiva, dbDAP,     edMastroP,
                                EdContoP,  edScontoP, dbDAC,           edMastroC, edContoC,
                                edScontoC, dbEntrata, dbUscita,        dbvarie,   dbAbbuono,
                                dbdoc,     dbdatadoc, dbRif,           dbAnno};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    // The hint is created before most boxes, so it is raised to stay on top of them.
    htCau->raise();
}

// ------------------------------------------------------------------ entry point

void TFrmTrasferimentoCoge::Execute(int Cassa, int NumeroRegistrazione,
                                    const QDate& DataRegistrazione, double ImportoEntrata,
                                    double ImportoUscita, const QString& agentCode) {
    AgentCode = agentCode;
    store::Table* t = dm_->TbCogeTmp;
    // A new row for each run. DataDocumento starts equal to the registration date, and Flag starts
    // at 0.
    t->append();
    t->fieldByName(QStringLiteral("Cassa")).setAsInteger(Cassa);
    t->fieldByName(QStringLiteral("NumeroRegistrazione")).setAsInteger(NumeroRegistrazione);
    t->fieldByName(QStringLiteral("DataRegistrazione")).setAsDate(DataRegistrazione);
    t->fieldByName(QStringLiteral("ImportoEntrata")).setAsFloat(ImportoEntrata);
    t->fieldByName(QStringLiteral("ImportoUscita")).setAsFloat(ImportoUscita);
    t->fieldByName(QStringLiteral("Flag")).setAsInteger(0);
    t->fieldByName(QStringLiteral("DataDocumento")).setAsDate(DataRegistrazione);
    // A previous run leaves closing_ true (reject and confirm set it), so it is reset before the
    // dialog shows again.
    closing_ = false;
    // The account boxes are loaded from the new row, so they do not keep the text of an earlier
    // run.
    ShowAccounts();
    dbCau->setFocus();
    // exec blocks until confirm's accept or reject closes the dialog.
    exec();
}

// ------------------------------------------------------------------ reason

void TFrmTrasferimentoCoge::dbCauEnter() {
    lg->setText(kLegendCausali);
    lg->show();
}

void TFrmTrasferimentoCoge::dbCauExit() {
    lg->hide();
    htCau->hide();
    // Focus also leaves the box when the dialog closes, clears or is hidden; the reason is only
    // looked up when the user leaves it.
    if (closing_ || clearing_ || !isVisible())
        return;
    chooseReason();
}

void TFrmTrasferimentoCoge::chooseReason() {
    store::Table* t = dm_->TbCogeTmp;
    const QString code = t->fieldByName(QStringLiteral("Causale")).asString();
    // When the code is found, the values below are read from TbCauCoge's current record.
    if (!dm_->FindReason(code)) {
        // An unknown code opens the list once the focus has settled; the reason is taken over
        // when the box is left again.
        QTimer::singleShot(0, this, [this] {
            if (closing_ || !isVisible())
                return;
            // The list's top is the hint's screen position, which is right under the reason box.
            searchReason(htCau->mapToGlobal(QPoint(0, 0)).y());
            dbCau->setFocus();
        });
        return;
    }
    store::Table* r = dm_->TbCauCoge;
    auto reason = [r](const char* f) { return r->fieldByName(QString::fromLatin1(f)).asString(); };
    t->fieldByName(QStringLiteral("DescrizioneCausale")).setAsString(reason("Descrizione"));
    // the debit/credit boxes show their letter in lower case, also when the reason fills them
    t->fieldByName(QStringLiteral("DaAvConto")).setAsString(reason("DaAv1").toLower());
    t->fieldByName(QStringLiteral("DaAvContropartita")).setAsString(reason("DaAv2").toLower());
    const QString conto1 = reason("Conto1");
    const QString mca = dm_->MastroContoAgenti;
    // The first four characters of the reason's account are compared with MastroContoAgenti. For
    // example, with MastroContoAgenti "4010" and Conto1 "40100000", Conto becomes "4010" followed
    // by AgentCode. An empty MastroContoAgenti never matches, and then Conto1 is used as it is.
    if (!mca.isEmpty() && conto1.left(4) == mca)
        t->fieldByName(QStringLiteral("Conto"))
            .setAsString(mca + AgentCode); // the agent's own sub-account
    else
        t->fieldByName(QStringLiteral("Conto")).setAsString(conto1);
    t->fieldByName(QStringLiteral("Contropartita")).setAsString(reason("Conto2"));
    ShowAccounts();
}

void TFrmTrasferimentoCoge::searchReason(int top) {
    htCau->hide();
    TFrmRCau list(dm_, this);
    // The list takes the dialog's left edge and height, with the given top, and is then moved back
    // on screen if it overflows.
    list.setGeometry(x(), top, list.width(), height());
    ListGrid::keepOnScreen(&list);
    list.exec();
    // Without this the focus may stay with no window once the list closes.
    activateWindow(); // back to this dialog, also where no window manager does it
}

// ------------------------------------------------------------------ accounts

void TFrmTrasferimentoCoge::ShowAccounts() {
    const QString conto = dm_->TbCogeTmp->fieldByName(QStringLiteral("Conto")).asString();
    const QString contra = dm_->TbCogeTmp->fieldByName(QStringLiteral("Contropartita")).asString();
    // The stored code is split as 2 + 2 + 4. For example, "12030001" gives "12", "03" and "0001";
    // a shorter code leaves the later boxes empty.
    edMastroP->setText(conto.mid(0, 2));
    EdContoP->setText(conto.mid(2, 2));
    edScontoP->setText(conto.mid(4, 4));
    edMastroC->setText(contra.mid(0, 2));
    edContoC->setText(contra.mid(2, 2));
    edScontoC->setText(contra.mid(4, 4));
    RefreshDescriptions();
}

void TFrmTrasferimentoCoge::RefreshDescriptions() {
    // an account not typed yet has no description (it is not an unknown one)
    auto describe = [this](QLineEdit* m, QLineEdit* c, QLineEdit* sc) {
        if (m->text().isEmpty() && c->text().isEmpty() && sc->text().isEmpty())
            return QString();
        // The mastro is passed alone and the conto and sottoconto together, for example "12" and
        // "030001".
        return dm_->AccountDescription(true, m->text(), c->text() + sc->text());
    };
    edDesP->setText(describe(edMastroP, EdContoP, edScontoP));
    edDesC->setText(describe(edMastroC, edContoC, edScontoC));
    edDesP->setCursorPosition(0);
    edDesC->setCursorPosition(0);
}

bool TFrmTrasferimentoCoge::isContraBox(const QObject* o) const {
    return o == edMastroC || o == edContoC || o == edScontoC;
}

void TFrmTrasferimentoCoge::accountBoxEnter() {
    lg->setText(kLegendConti);
    lg->show();
}

void TFrmTrasferimentoCoge::accountBoxExit(FocusEdit* box) {
    lg->hide();
    htCau->hide();
    // During closing or clearing the boxes must not write their text back into the row.
    if (closing_ || clearing_)
        return;
    takeOverSide(isContraBox(box));
}

void TFrmTrasferimentoCoge::takeOverSide(bool contra) {
    store::Table* t = dm_->TbCogeTmp;
    // The three boxes are joined back into one code, for example "12" + "03" + "0001" gives
    // "12030001".
    if (contra)
        t->fieldByName(QStringLiteral("Contropartita"))
            .setAsString(edMastroC->text() + edContoC->text() + edScontoC->text());
    else
        t->fieldByName(QStringLiteral("Conto"))
            .setAsString(edMastroP->text() + EdContoP->text() + edScontoP->text());
    RefreshDescriptions();
}

void TFrmTrasferimentoCoge::searchAccount(FocusEdit* box) {
    htCau->hide();
    const bool contra = isContraBox(box);
    FocusEdit* m = contra ? edMastroC : edMastroP;
    FocusEdit* c = contra ? edContoC : EdContoP;
    FocusEdit* s = contra ? edScontoC : edScontoP;
    // Which box has the focus sets how deep the chart filter goes: 0 mastro only, 1 with conto, 2
    // with sottoconto as well.
    const int which = box == m ? 0 : box == c ? 1 : 2;
    TFrmRPCN list(dm_, this);
    list.ForContraAccount = contra;
    TFrmRPCN::BuildAccountFilter(which, m->text(), c->text(), s->text(), &list.AccountFilter,
                                 &list.AccountFilterParams);
    list.setGeometry(x(), y(), list.width(), height());
    ListGrid::keepOnScreen(&list);
    list.exec();
    activateWindow();
    // TFrmRPCN writes the chosen code into the row, so the boxes are reloaded from it and the
    // descriptions refreshed.
    ShowAccounts();
}

// ------------------------------------------------------------------ keys

bool TFrmTrasferimentoCoge::accountKey(FocusEdit* box, QKeyEvent* e) {
    if (e->key() == Qt::Key_F4) {
        searchAccount(box);
        return true;
    }
    // F2, F5 and ESC act in every account box, the last contra box included
    return commonKey(e);
}

bool TFrmTrasferimentoCoge::debitCreditKey(QKeyEvent* e) {
    if (commonKey(e))
        return true;
    const QString t = e->text();
    // Keys with no printable text pass through to the box.
    if (t.isEmpty() || !t.at(0).isPrint())
        return false; // Backspace, Enter, Tab and the movement keys keep their meaning
    const QChar c = t.at(0).toLower();
    // Returning true swallows the key, so only d and a, in either case, reach the box.
    return !(c == QLatin1Char('d') || c == QLatin1Char('a')); // any other character is rejected
}

bool TFrmTrasferimentoCoge::commonKey(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_F2:
        confirm();
        return true;
    case Qt::Key_F5:
        clearEntry();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    default:
        return false;
    }
}

void TFrmTrasferimentoCoge::confirm() {
    store::Table* t = dm_->TbCogeTmp;
    // what is typed in the focused box counts as shown, also before the box is left
    t->updateRecord();
    QWidget* f = QApplication::focusWidget();
    if (f == edMastroP || f == EdContoP || f == edScontoP)
        takeOverSide(false);
    else if (isContraBox(f))
        takeOverSide(true);
    // A reason made only of spaces counts as missing.
    if (t->fieldByName(QStringLiteral("Causale")).asString().trimmed().isEmpty()) {
        ShowPlainMessage(QStringLiteral("Manca la causale!"));
        dbCau->setFocus();
        return;
    }
    if (!MessageService::instance().show(MsgKind::Question, QStringLiteral("Aggancio contabile"),
                                         QStringLiteral("Confermi la registrazione?")))
        return;
    // closing_ stays true while WriteCoge runs and while accept closes the dialog, so focus
    // changes do not start a reason lookup. If WriteCoge throws, the guard sets it back to false
    // and the dialog stays usable.
    closing_ = true;
    auto stillOpen = qScopeGuard([this] { closing_ = false; });
    dm_->WriteCoge();
    stillOpen.dismiss();
    accept();
}

void TFrmTrasferimentoCoge::clearEntry() {
    store::Table* t = dm_->TbCogeTmp;
    // clearing_ keeps the exit handlers from writing the emptied boxes back and from opening the
    // reason list while the fields are cleared and the focus moves.
    clearing_ = true;
    // Cassa, the registration number and date, the amounts, Varie and Anno are not in this list
    // and keep their values.
    for (const char* f : {"Conto", "NumeroDocumento", "DataDocumento", "Riferimento", "Causale",
                          "DescrizioneCausale", "DescrizioneAggiuntiva", "DaAvConto",
                          "DaAvContropartita", "Abbuono"})
        t->fieldByName(QString::fromLatin1(f)).clear();
    for (FocusEdit* b : {edMastroP, EdContoP, edScontoP, edMastroC, edContoC, edScontoC})
        b->clear();
    edDesP->clear();
    edDesC->clear();
    dbCau->setFocus();
    clearing_ = false;
}

void TFrmTrasferimentoCoge::reject() {
    // closing_ is set first, so the boxes losing the focus as the dialog closes do nothing; a
    // pending edit of the row is cancelled.
    closing_ = true;
    if (dm_->TbCogeTmp->editing())
        dm_->TbCogeTmp->cancel();
    QDialog::reject();
}
