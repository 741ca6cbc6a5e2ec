/*
 * Field reads and writes one value of a dataset's current row, turning what it is given into its
 * declared type, and Dataset moves a cursor over rows read a page at a time through fetch(), with
 * edit, insert, post and cancel states, calculated fields filled by OnCalcFields, and events
 * raised through fire(). Every Field reads the shared buffer buf_, which is a copy of page_[pos_]
 * while browsing and the row under edit otherwise. unread_ defers reading the first page until
 * something needs it. The base insertRow, updateRow and deleteRow throw, so a dataset that does
 * not replace them cannot be written.
 */
#include "Dataset.h"

#include "Format.h"
#include "StoreError.h"

#include <QDateTime>
#include <QScopeGuard>
#include <algorithm>
#include <limits>

namespace store {

// ---------------------------------------------------------------- Field

Field::Field(Dataset* ds, const FieldDef& def, int index, bool calculated)
    : ds_(ds), def_(def), index_(index), calculated_(calculated) {}

// A deferred first page is read here, but not while editing, because then buf_ itself is the row
// to show; calculated values are filled only on the first read of such a field, and an index past
// the buffer's end gives an invalid value.
QVariant Field::value() const {
    if (ds_->unread_ && !ds_->editing()) // a row being edited is the buffer itself
        ds_->loadFirst();
    if (calculated_ && ds_->calcPending_)
        ds_->settleCalc();
    if (index_ >= ds_->buf_.values.size())
        return {};
    return ds_->buf_.values.at(index_); // read without copying a row shared with the page
}

// Both an invalid variant and a null one count as null, so a field missing from the buffer reads
// as null too.
bool Field::isNull() const {
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

// A value already of the field's type is returned untouched; anything else is converted, empty or
// blank text becomes null, and text that cannot be read throws StoreError. Example: a String field
// of size 5 given "abcdefg" fails the fast path (7 > 5) and is truncated to "abcde".
QVariant Field::convert(const QVariant& v) const {
    if (!v.isValid() || v.isNull())
        return {};
    // what a table gives back is mostly of the field's own type already
    switch (v.typeId()) {
    case QMetaType::QString:
        if (def_.type == FieldType::String) {
            const qsizetype n = static_cast<const QString*>(v.constData())->size();
            // An empty string fails this test on purpose, so the general branch below turns it
            // into null.
            if (n > 0 && (def_.size <= 0 || n <= def_.size))
                return v;
        }
        break;
    case QMetaType::LongLong:
        if (def_.type == FieldType::Integer || def_.type == FieldType::AutoInc)
            return v;
        break;
    case QMetaType::Double:
        if (def_.type == FieldType::Float)
            return v;
        break;
    default:
        break;
    }
    const bool isText = v.typeId() == QMetaType::QString;
    const QString text = isText ? v.toString() : QString();
    switch (def_.type) {
    case FieldType::String: {
        QString s;
        if (v.typeId() == QMetaType::QDate)
            s = dateToStr(v.toDate());
        else if (v.typeId() == QMetaType::Double)
            s = floatToStr(v.toDouble());
        else
            s = v.toString();
        if (def_.size > 0 && s.size() > def_.size)
            s.truncate(def_.size);
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldType::Integer:
    case FieldType::AutoInc: {
        if (isText) {
            if (text.trimmed().isEmpty())
                return {};
            bool ok = false;
            const qlonglong n = text.trimmed().toLongLong(&ok);
            if (!ok)
                throw StoreError(QStringLiteral("'%1' non è un valore intero valido.").arg(text));
            return n;
        }
        // Fractions are rounded half away from zero: 2.5 gives 3 and -2.5 gives -3.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return qlonglong(qRound64(v.toDouble()));
        // An unsigned value above the largest qint64 would wrap to a negative number in
        // toLongLong, so it is refused instead.
        if (v.typeId() == QMetaType::ULongLong &&
            v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            throw StoreError(
                QStringLiteral("'%1' non è un valore intero valido.").arg(v.toString()));
        return qlonglong(v.toLongLong());
    }
    case FieldType::Float: {
        if (isText) {
            if (text.trimmed().isEmpty())
                return {};
            bool ok = false;
            const double d = strToFloat(text, &ok);
            if (!ok)
                throw StoreError(QStringLiteral("'%1' non è un valore numerico valido.").arg(text));
            return d;
        }
        return v.toDouble();
    }
    case FieldType::Date: {
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().isValid() ? v : QVariant();
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date();
        if (text.trimmed().isEmpty())
            return {};
        const QDate d = strToDate(text);
        if (!d.isValid())
            throw StoreError(QStringLiteral("'%1' non è una data valida.").arg(text));
        return d;
    }
    case FieldType::Time: {
        if (v.typeId() == QMetaType::QTime)
            return v.toTime().isValid() ? v : QVariant();
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().time();
        if (text.trimmed().isEmpty())
            return {};
        const QTime t = strToTime(text);
        if (!t.isValid())
            throw StoreError(QStringLiteral("'%1' non è un orario valido.").arg(text));
        return t;
    }
    // Trimmed text is compared in upper case: " si " becomes "SI" and is true, while any other
    // non-empty text, such as "no", is false.
    case FieldType::Boolean:
        if (isText) {
            const QString t = text.trimmed().toUpper();
            if (t.isEmpty())
                return {};
            return t == QLatin1String("TRUE") || t == QLatin1String("1") ||
                   t == QLatin1String("S") || t == QLatin1String("SI") ||
                   t == QLatin1String("VERO");
        }
        return v.toBool();
    }
    // Any other field type keeps the value as given.
    return v;
}

// Floats, dates and times go through the shared text formats, so this text can be read back by
// convert(); booleans give "True" or "False".
QString Field::asString() const {
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    switch (def_.type) {
    case FieldType::Float:
        return floatToStr(v.toDouble());
    case FieldType::Date:
        return dateToStr(v.toDate());
    case FieldType::Time:
        return timeToStr(v.toTime());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

// The 64-bit value is cut down to int, so numbers beyond int's range do not survive.
int Field::asInteger() const {
    return int(asLargeInt());
}

// A null field gives 0, doubles are rounded, and text that does not parse as an integer also gives
// 0, because QString::toLongLong returns 0 on failure.
qint64 Field::asLargeInt() const {
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toLongLong();
    return v.toLongLong();
}

double Field::asFloat() const {
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0.0;
    if (v.typeId() == QMetaType::QString)
        return strToFloat(v.toString());
    return v.toDouble();
}

// Only a date or text gives a date; any other stored type gives an invalid QDate.
QDate Field::asDate() const {
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QString)
        return strToDate(v.toString());
    return {};
}

QTime Field::asTime() const {
    const QVariant v = value();
    if (v.typeId() == QMetaType::QTime)
        return v.toTime();
    if (v.typeId() == QMetaType::QString)
        return strToTime(v.toString());
    return {};
}

bool Field::asBoolean() const {
    const QVariant v = value();
    return v.isValid() && !v.isNull() && v.toBool();
}

// Writing is allowed while editing or from inside OnCalcFields; a calculated write neither marks
// the row modified nor emits fieldChanged. Writing the slot detaches buf_ from the page row it
// shares, so the page keeps the old value until post.
void Field::setValue(const QVariant& v) {
    if (!ds_->editing() && !ds_->inCalc_)
        throw StoreError(
            QStringLiteral("La tabella non è in modifica: impossibile assegnare il campo %1.")
                .arg(def_.name));
    const QVariant c = convert(v);
    QVariant& slot = ds_->buf_.values[index_];
    slot = c;
    if (!ds_->inCalc_) {
        ds_->modified_ = true;
        if (!ds_->controlsDisabled())
            emit ds_->fieldChanged(index_);
    }
}

void Field::setAsString(const QString& text) {
    setValue(QVariant(text));
}

// Integer and Float fields with a display format are formatted through asFloat(); every other case
// uses the plain text of asString().
QString Field::displayText() const {
    if (isNull())
        return {};
    if ((def_.type == FieldType::Float || def_.type == FieldType::Integer) &&
        !displayFormat.isEmpty())
        return formatFloat(displayFormat, asFloat());
    return asString();
}

QString Field::editText() const {
    if (isNull())
        return {};
    if ((def_.type == FieldType::Float || def_.type == FieldType::Integer) && !editFormat.isEmpty())
        return formatFloat(editFormat, asFloat());
    return asString();
}

// When OnSetText is set it replaces the default conversion entirely, and storing the value is then
// up to the handler.
void Field::setText(const QString& text) {
    if (OnSetText)
        OnSetText(*this, text);
    else
        setAsString(text);
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(QObject* parent) : QObject(parent) {}
Dataset::~Dataset() = default;

void Dataset::requireActive() const {
    if (state_ == State::Inactive)
        throw StoreError(QStringLiteral("Operazione non possibile: la tabella è chiusa."));
}

// Nothing is emitted when the state does not change or while controls are disabled.
void Dataset::setState(State s) {
    if (state_ == s)
        return;
    state_ = s;
    if (!controlsDisabled())
        emit stateChanged();
}

void Dataset::notify() {
    if (!controlsDisabled())
        emit dataChanged();
}

// Table fields take indices 0 to n-1 and calculated fields follow them: with 3 definitions and 2
// calculated fields, the calculated ones sit at 3 and 4, matching the row layout fetched rows are
// resized to.
void Dataset::defineFields(const QVector<FieldDef>& defs) {
    fields_.clear();
    for (int i = 0; i < defs.size(); ++i)
        fields_.push_back(std::make_unique<Field>(this, defs[i], i));
    for (const FieldDef& d : calcDefs_)
        fields_.push_back(std::make_unique<Field>(this, d, int(fields_.size()), true));
    buf_ = emptyRow();
}

// The new field goes after every existing one, and the buffer grows with it so that its index
// stays valid.
Field& Dataset::addCalcField(const QString& name, FieldType type, int size) {
    calcDefs_.append(FieldDef{name, type, size});
    fields_.push_back(std::make_unique<Field>(this, calcDefs_.last(), int(fields_.size()), true));
    buf_.values.resize(int(fields_.size()));
    return *fields_.back();
}

Field& Dataset::fields(int i) {
    if (i < 0 || i >= int(fields_.size()))
        throw StoreError(QStringLiteral("Campo numero %1 inesistente.").arg(i));
    return *fields_[size_t(i)];
}

Field* Dataset::findField(const QString& name) {
    for (auto& f : fields_)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& Dataset::fieldByName(const QString& name) {
    Field* f = findField(name);
    if (!f)
        throw StoreError(QStringLiteral("Campo '%1' non trovato.").arg(name));
    return *f;
}

Row Dataset::emptyRow() const {
    Row r;
    r.values.resize(int(fields_.size()));
    return r;
}

// The handler reads fields through buf_, so the given row is swapped in for the duration and the
// guard puts the current row and its pending flag back even if the handler throws. The pending
// flag is cleared so that no settle runs on the borrowed row.
void Dataset::calcOther(Row& r) {
    if (calcDefs_.isEmpty() || !OnCalcFields)
        return;
    // the handler reads the fields of the current row: lend it this row for the time
    Row mine = std::move(buf_);
    const bool pending = std::exchange(calcPending_, false);
    buf_ = r;
    buf_.values.resize(int(fields_.size()));
    const auto giveBack = qScopeGuard([&] {
        buf_ = std::move(mine);
        calcPending_ = pending;
    });
    calc(buf_);
    r = std::move(buf_);
}

void Dataset::calcOther(QVector<Row>& rows) {
    for (Row& r : rows)
        calcOther(r);
}

// inCalc_ lets setValue accept the handler's writes without marking the row modified, and the
// guard clears it again even when the handler throws.
void Dataset::calc(Row& r) {
    if (calcDefs_.isEmpty() || !OnCalcFields)
        return;
    if (r.values.size() != int(fields_.size()))
        r.values.resize(int(fields_.size()));
    inCalc_ = true;
    const auto done = qScopeGuard([this] { inCalc_ = false; });
    OnCalcFields(*this);
}

// Runs the handler at most once per taken row; the inCalc_ test stops a handler that reads
// calculated fields from starting itself again.
void Dataset::settleCalc() {
    if (!calcPending_ || inCalc_)
        return;
    calcPending_ = false;
    calc(buf_);
}

// Makes sure the pending first page has been read and calculated values are filled before the
// buffer is copied.
QVector<QVariant> Dataset::currentValues() {
    readPending();
    settleCalc();
    return buf_.values;
}

// Outside the page, for example on an empty result where pos_ is -1, the buffer becomes an empty
// row with nothing left to calculate.
void Dataset::takeCurrent() {
    if (pos_ >= 0 && pos_ < page_.size()) {
        buf_ = page_[pos_];
        // shared with the page row until a field is written (resizing would copy it)
        if (buf_.values.size() != int(fields_.size()))
            buf_.values.resize(int(fields_.size()));
        calcPending_ = !calcDefs_.isEmpty() && OnCalcFields;
    } else {
        buf_ = emptyRow();
        calcPending_ = false;
    }
}

void Dataset::open() {
    activate(true);
}

void Dataset::openForAppend() {
    activate(false);
}

// Without the first page, unread_ stays set, so the first access to a field, to isEmpty() or to a
// move reads the page then; this lets openForAppend start an insert without reading rows.
void Dataset::activate(bool readFirstPage) {
    if (active())
        return;
    fire(BeforeOpen);
    openCursor();
    state_ = State::Browse;
    if (readFirstPage) {
        loadFirst();
    } else {
        page_.clear();
        pos_ = -1;
        eof_ = bof_ = true;
        buf_ = emptyRow();
        unread_ = true;
    }
    fire(AfterOpen);
    emit stateChanged();
    notify();
}

// A pending edit is cancelled, not posted, before the cursor closes.
void Dataset::close() {
    if (!active())
        return;
    fire(BeforeClose);
    if (editing())
        cancel();
    closeCursor();
    page_.clear();
    pos_ = -1;
    eof_ = bof_ = true;
    state_ = State::Inactive;
    buf_ = emptyRow();
    calcPending_ = false;
    unread_ = false;
    fire(AfterClose);
    emit stateChanged();
    notify();
}

// unread_ is cleared before fetching so that code run during the fetch does not read the first
// page again.
void Dataset::loadFirst() {
    // a whole page: a short table is read in one statement
    unread_ = false;
    page_ = fetch(Dir::Forward, nullptr, false, pageSize_);
    pos_ = page_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = page_.isEmpty();
    takeCurrent();
}

// During an insert the new row in buf_ must survive, so only the page and flags are set and
// takeCurrent is skipped.
void Dataset::loadPending() {
    if (!editing()) {
        loadFirst();
        return;
    }
    // the row being appended stays the current one: only the page beneath it is read
    unread_ = false;
    page_ = fetch(Dir::Forward, nullptr, false, pageSize_);
    pos_ = page_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = page_.isEmpty();
}

bool Dataset::isEmpty() const {
    readPending();
    return page_.isEmpty();
}

void Dataset::first() {
    requireActive();
    checkBrowseMode();
    fire(BeforeScroll);
    loadFirst();
    fire(AfterScroll);
    notify();
}

// eof_ is forced on, so a following next() returns at once.
void Dataset::last() {
    requireActive();
    checkBrowseMode();
    fire(BeforeScroll);
    standOnLast();
    eof_ = true;
    fire(AfterScroll);
    notify();
}

// Inside the page the cursor just advances; at the page's end walkRows(page size) rows are fetched
// after the current row as anchor. When none come back, eof_ is set and the cursor stays on the
// same row.
void Dataset::next() {
    requireActive();
    checkBrowseMode();
    readPending();
    if (eof_)
        return;
    fire(BeforeScroll);
    if (pos_ + 1 < page_.size()) {
        ++pos_;
        bof_ = false;
    } else {
        QVector<Row> more =
            page_.isEmpty() ? QVector<Row>()
                            : fetch(Dir::Forward, &page_[pos_], false, walkRows(int(page_.size())));
        if (more.isEmpty()) {
            eof_ = true;
        } else {
            page_ = more;
            pos_ = 0;
            bof_ = false;
        }
    }
    takeCurrent();
    fire(AfterScroll);
    notify();
}

void Dataset::prior() {
    requireActive();
    checkBrowseMode();
    readPending();
    if (bof_)
        return;
    fire(BeforeScroll);
    if (pos_ > 0) {
        --pos_;
        eof_ = false;
    } else {
        // A backward fetch returns the nearest row first, so it is reversed below and the cursor
        // lands on its last row.
        QVector<Row> more = page_.isEmpty() ? QVector<Row>()
                                            : fetch(Dir::Backward, &page_[pos_], false,
                                                    walkRows(int(page_.size())));
        if (more.isEmpty()) {
            bof_ = true;
        } else {
            std::reverse(more.begin(), more.end());
            page_ = more;
            pos_ = int(page_.size()) - 1;
            eof_ = false;
        }
    }
    takeCurrent();
    fire(AfterScroll);
    notify();
}

// The end is detected when next() or prior() leaves both the position and the rowid unchanged.
// Example: moveBy(5) with only two rows after the current one moves twice, the third next() finds
// nothing, and 2 is returned.
int Dataset::moveBy(int distance) {
    // A pending row is settled first: cancelling an untouched new row puts the cursor back
    // on the row it came from, which is no move.
    if (distance != 0 && editing())
        checkBrowseMode();
    readPending();
    int moved = 0;
    while (distance > 0 && !eof_) {
        const qint64 was = buf_.rowid;
        const int wasPos = pos_;
        next();
        if (eof_ && pos_ == wasPos && buf_.rowid == was)
            break;
        ++moved;
        --distance;
    }
    while (distance < 0 && !bof_) {
        const qint64 was = buf_.rowid;
        const int wasPos = pos_;
        prior();
        if (bof_ && pos_ == wasPos && buf_.rowid == was)
            break;
        --moved;
        ++distance;
    }
    return moved;
}

int Dataset::recNo() {
    return -1;
}

// Fetches up to 2^30 rows from the start into memory just to count them.
int Dataset::recordCount() {
    requireActive();
    int n = 0;
    QVector<Row> rows = fetch(Dir::Forward, nullptr, false, 1 << 30);
    n = int(rows.size());
    return n;
}

void Dataset::standOnLast() {
    unread_ = false;
    QVector<Row> rows = fetch(Dir::Backward, nullptr, false, pageSize_);
    std::reverse(rows.begin(), rows.end());
    page_ = rows;
    pos_ = int(page_.size()) - 1;
    eof_ = page_.isEmpty();
    bof_ = page_.isEmpty();
    takeCurrent();
}

// The page shrinks to the one given row; its neighbours are fetched on the next move.
void Dataset::standOn(const Row& row) {
    unread_ = false;
    page_ = {row};
    pos_ = 0;
    eof_ = false;
    bof_ = false;
    takeCurrent();
}

void Dataset::append() {
    beginInsert(true);
}

void Dataset::insert() {
    beginInsert(false);
}

// before_ keeps the row the cursor was on. modified_ is cleared after OnNewRecord, so defaults set
// by that handler do not count as a change, and an untouched new row is cancelled rather than
// posted by checkBrowseMode.
void Dataset::beginInsert(bool atEnd) {
    requireActive();
    checkBrowseMode();
    fire(BeforeInsert);
    insertAtEnd_ = atEnd;
    before_ = buf_;
    buf_ = emptyRow();
    calcPending_ = false;
    setState(State::Insert);
    fire(OnNewRecord);
    modified_ = false;
    fire(AfterInsert);
    notify();
}

// Editing an empty dataset becomes an append; calculated values are settled first so that before_
// holds them too.
void Dataset::edit() {
    requireActive();
    if (editing())
        return;
    if (isEmpty()) {
        append();
        return;
    }
    fire(BeforeEdit);
    settleCalc(); // the row being edited carries its calculated values
    before_ = buf_;
    setState(State::Edit);
    modified_ = false;
    fire(AfterEdit);
    notify();
}

// Lets bound controls push their pending text into the fields before the row is written.
void Dataset::updateRecord() {
    if (editing())
        emit updateRecordRequested();
}

// An insert passes the buffer alone and an edit passes the old row with the new one; both take the
// buffer by reference, so the writer can change it before it becomes the page. If the writer
// throws, the state stays as it was.
void Dataset::post() {
    if (!editing())
        return;
    updateRecord();
    fire(BeforePost);
    if (state_ == State::Insert)
        insertRow(buf_);
    else
        updateRow(before_, buf_);
    // The cursor stays on the row just written; its neighbours are read when it moves.
    unread_ = false;
    page_ = {buf_};
    pos_ = 0;
    eof_ = bof_ = false;
    state_ = State::Browse;
    modified_ = false;
    takeCurrent();
    fire(AfterPost);
    emit stateChanged();
    notify();
}

// takeCurrent copies the page row back into the buffer, discarding every change; an insert leaves
// pos_ untouched, so the cursor returns to the row it came from.
void Dataset::cancel() {
    if (!editing())
        return;
    fire(BeforeCancel);
    state_ = State::Browse;
    modified_ = false;
    takeCurrent();
    fire(AfterCancel);
    emit stateChanged();
    notify();
}

// A pending edit or insert is posted when a field was changed and cancelled otherwise, so moving
// always leaves browse mode first.
void Dataset::checkBrowseMode() {
    requireActive();
    if (!editing())
        return;
    updateRecord();
    if (modified_)
        post();
    else
        cancel();
}

// In Insert the unsaved row is only dropped; in Edit the changes are discarded before the page
// row, not the edited buffer, is deleted. The deleted row then serves as anchor for finding its
// neighbours.
void Dataset::remove() {
    requireActive();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        throw StoreError(QStringLiteral("Impossibile cancellare: la tabella è vuota."));
    fire(BeforeDelete);
    if (state_ == State::Edit) {
        state_ = State::Browse;
        modified_ = false;
        takeCurrent();
    }
    const Row gone = page_[pos_];
    deleteRow(gone);
    // The row that followed becomes current; after the last row the cursor stands at the
    // end, on the row before the deleted one, so that `while (!eof()) remove();` stops.
    page_ = fetch(Dir::Forward, &gone, false, pageSize_);
    pos_ = page_.isEmpty() ? -1 : 0;
    eof_ = page_.isEmpty();
    if (page_.isEmpty()) {
        QVector<Row> rows = fetch(Dir::Backward, &gone, false, pageSize_);
        std::reverse(rows.begin(), rows.end());
        page_ = rows;
        pos_ = int(page_.size()) - 1;
    }
    bof_ = page_.isEmpty();
    takeCurrent();
    fire(AfterDelete);
    emit stateChanged();
    notify();
}

// Each write hook throws here, so a result that does not supply them cannot be written.
void Dataset::insertRow(Row&) {
    throw StoreError(QStringLiteral("Il risultato della query non è modificabile."));
}
void Dataset::updateRow(const Row&, Row&) {
    throw StoreError(QStringLiteral("Il risultato della query non è modificabile."));
}
void Dataset::deleteRow(const Row&) {
    throw StoreError(QStringLiteral("Il risultato della query non è modificabile."));
}

// Holds a copy of the current page row; with no current row the bookmark is invalid and
// gotoBookmark ignores it.
Bookmark Dataset::bookmark() const {
    readPending();
    if (pos_ < 0 || pos_ >= page_.size())
        return {};
    return Bookmark{page_[pos_], true};
}

// reread() refreshes the stored row; a false result means it was deleted or no longer matches, and
// the move is refused.
void Dataset::gotoBookmark(const Bookmark& b) {
    requireActive();
    checkBrowseMode();
    if (!b.valid)
        return;
    Row now = b.row;
    if (!reread(now))
        throw StoreError(QStringLiteral("Il record non è più disponibile: è stato cancellato o non "
                                        "rientra più nella selezione."));
    fire(BeforeScroll);
    standOn(now);
    fire(AfterScroll);
    notify();
}

// Rows already in the page are used first and the rest are fetched beyond its edges. Example:
// before = 2 with pos_ = 0 fetches two rows backward from page_.first(), reverses them and sets
// *currentIndex to 2.
QVector<Row> Dataset::peek(int before, int after, int* currentIndex) {
    readPending();
    QVector<Row> out;
    if (page_.isEmpty() || pos_ < 0) {
        if (currentIndex)
            *currentIndex = -1;
        return out;
    }
    // rows behind
    QVector<Row> back;
    for (int i = pos_ - 1; i >= 0 && back.size() < before; --i)
        back.append(page_[i]);
    if (back.size() < before) {
        const Row anchor = page_.first();
        QVector<Row> more = fetch(Dir::Backward, &anchor, false, before - int(back.size()));
        back += more;
    }
    std::reverse(back.begin(), back.end());
    out = back;
    if (currentIndex)
        *currentIndex = int(out.size());
    out.append(page_[pos_]);
    int ahead = 0;
    for (int i = pos_ + 1; i < page_.size() && ahead < after; ++i, ++ahead)
        out.append(page_[i]);
    if (ahead < after) {
        const Row anchor = page_.last();
        out += fetch(Dir::Forward, &anchor, false, after - ahead);
    }
    calcOther(out);
    return out;
}

// Reads the last count rows in table order without moving the cursor, with their calculated fields
// filled.
QVector<Row> Dataset::peekLast(int count) {
    if (!active() || count <= 0)
        return {};
    QVector<Row> rows = fetch(Dir::Backward, nullptr, false, count);
    std::reverse(rows.begin(), rows.end());
    calcOther(rows);
    return rows;
}

// Calls nest; refreshes resume only when every disable has been matched.
void Dataset::disableControls() {
    ++disabled_;
}

// The last enable emits both signals once so views catch up; an enable without a matching disable
// is ignored.
void Dataset::enableControls() {
    if (disabled_ > 0 && --disabled_ == 0) {
        emit stateChanged();
        emit dataChanged();
    }
}

// Only logs the error text, so a failed refresh does not break the code that disabled the
// controls.
void ControlsDisabled::logDroppedRefresh(const std::exception& e) {
    qWarning("Controlli non aggiornati dopo un errore: %s", e.what());
}

} // namespace store
