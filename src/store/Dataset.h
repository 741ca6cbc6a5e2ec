#pragma once
#include "FieldDef.h"

#include <QDate>
#include <QObject>
#include <QTime>
#include <QVariant>
#include <QVector>
#include <exception>
#include <functional>
#include <memory>

namespace store {

class Dataset;

// One row as the store holds it: the field values in field order and the row's identity.
// `raw` keeps the values exactly as the table file holds them (a table's rows only): the
// cursor pages on them and a post checks against them that nobody changed the row meanwhile.
struct Row {
    QVector<QVariant> values;
    qint64 rowid = 0;
    QVector<QVariant> raw;
};

// Where a cursor stood, to come back to it.
struct Bookmark {
    Row row;
    bool valid = false;
};

// A field of a cursor: reads and writes the value of the current row.
class Field {
public:
    Field(Dataset* ds, const FieldDef& def, int index, bool calculated = false);

    const QString& name() const { return def_.name; }
    FieldType type() const { return def_.type; }
    int size() const { return def_.size; }
    int index() const { return index_; }
    bool calculated() const { return calculated_; }
    const FieldDef& def() const { return def_; }

    bool isNull() const;
    QVariant value() const; // untyped: null, QString, qlonglong, double, QDate, QTime or bool
    QString asString() const;
    int asInteger() const;
    qint64 asLargeInt() const; // integers are 64-bit from the file to the field
    double asFloat() const;
    QDate asDate() const;
    QTime asTime() const;
    bool asBoolean() const;

    void setValue(const QVariant& v); // converted to the field's type; strings cut to width
    void setAsString(const QString& text);
    void setAsInteger(int v) { setValue(v); }
    void setAsLargeInt(qint64 v) { setValue(qlonglong(v)); }
    void setAsFloat(double v) { setValue(v); }
    void setAsDate(const QDate& d) { setValue(d); }
    void setAsTime(const QTime& t) { setValue(t); }
    void setAsBoolean(bool b) { setValue(b); }
    void clear() { setValue(QVariant()); }

    // Shown and edited texts: the display format for floats (Italian), dd/MM/yyyy for dates.
    QString displayFormat;
    QString editFormat;
    QString displayText() const;
    QString editText() const;
    // Text typed into a control: goes through OnSetText when the screen gave one.
    void setText(const QString& text);
    std::function<void(Field&, const QString&)> OnSetText;

    QVariant convert(const QVariant& v) const; // value in the field's own type

private:
    Dataset* ds_;
    FieldDef def_;
    int index_;
    bool calculated_;
};

// The dataset model the programs are written in: a cursor over rows with a current row,
// browse/edit/insert states, fields by name or position, and events.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Event = std::function<void(Dataset&)>;

    explicit Dataset(QObject* parent = nullptr);
    ~Dataset() override;

    State state() const { return state_; }
    bool active() const { return state_ != State::Inactive; }
    bool editing() const { return state_ == State::Edit || state_ == State::Insert; }

    void open();
    // Opens the cursor to append rows to it: no row is read until something looks at the rows
    // (a field, a move, eof()), so rows appended and posted at once cost no read.
    void openForAppend();
    void close();
    void setActive(bool on) { on ? open() : close(); }

    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const {
        readPending();
        return eof_;
    }
    bool bof() const {
        readPending();
        return bof_;
    }
    bool isEmpty() const;
    // Rows read from the file at a time while walking (64 unless set).
    void setPageSize(int rows) { pageSize_ = rows < 1 ? 1 : rows; }
    int pageSize() const { return pageSize_; }
    virtual int recNo();
    virtual int recordCount();

    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void remove();          // deletes the current row
    void checkBrowseMode(); // posts a pending edit
    // Asks data-aware controls to write what they hold into the fields (before posting).
    void updateRecord();
    bool modified() const { return modified_; }
    bool insertAtEnd() const { return insertAtEnd_; }

    int fieldCount() const { return int(fields_.size()); }
    Field& fields(int i);
    Field& fieldByName(const QString& name);
    Field* findField(const QString& name);
    Field& operator[](const QString& name) { return fieldByName(name); }
    // A calculated field, filled by OnCalcFields for the current row when one of its
    // calculated fields is first read (a walk that reads only stored fields runs no handler).
    Field& addCalcField(const QString& name, FieldType type, int size = 0);

    Bookmark bookmark() const;
    // Back to the bookmarked row; a row deleted meanwhile, or no longer within the cursor's
    // range and filter, is an error.
    void gotoBookmark(const Bookmark& b);
    // Rows ahead of and behind the current one (for grids), calculated fields filled in;
    // the cursor does not move.
    QVector<Row> peek(int before, int after, int* currentIndex);
    QVector<QVariant> currentValues();
    // The last `count` rows of the cursor, in order (for a grid showing a row being appended).
    QVector<Row> peekLast(int count);

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }

    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, AfterInsert, OnNewRecord;
    Event BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete, BeforeScroll, AfterScroll, OnCalcFields;

signals:
    void dataChanged(); // the current row or its position changed
    void stateChanged();
    void fieldChanged(int index);
    void updateRecordRequested(); // controls with pending text write it into their field now

protected:
    enum class Dir { Forward, Backward };
    // Fetches up to `limit` rows after (Forward) or before (Backward) the anchor row in the
    // cursor's order; with no anchor, from the start or from the end. Backward rows come
    // nearest first. inclusive: the anchor's own position counts.
    virtual QVector<Row> fetch(Dir dir, const Row* anchor, bool inclusive, int limit) = 0;
    virtual void openCursor() = 0; // builds the field list
    virtual void closeCursor() {}
    virtual void insertRow(Row& row);
    virtual void updateRow(const Row& old, Row& row);
    virtual void deleteRow(const Row& row);
    virtual bool sameRow(const Row& a, const Row& b) const { return a.rowid == b.rowid; }
    // Reads the row again as it is now; false when it is gone or outside the cursor.
    virtual bool reread(Row& row) { return row.rowid >= 0; }

    void defineFields(const QVector<FieldDef>& defs);
    void standOnLast(); // on the last row, or on none when there are no rows
    // The cursor stands on `row`, just read: the rows around it are read when it moves.
    void standOn(const Row& row);
    void activate(bool readFirstPage); // opens the cursor, reading its first page or not
    void loadFirst();
    // Rows the next page of a walk reads, after a page of `walked` rows.
    virtual int walkRows(int walked) const {
        Q_UNUSED(walked);
        return pageSize_;
    }
    // Reads the first row of a cursor opened for appending, at its first look at the rows.
    void readPending() const {
        if (unread_)
            const_cast<Dataset*>(this)->loadPending();
    }
    void notify();
    void setEofBof(bool e, bool b) {
        eof_ = e;
        bof_ = b;
    }

    QVector<Row> page_;
    int pos_ = -1;
    static constexpr int kPage = 64;
    int pageSize_ = kPage;
    Row emptyRow() const;

private:
    friend class Field;
    void calc(Row& r);
    void settleCalc();      // runs a pending OnCalcFields of the current row
    void calcOther(Row& r); // fills the calculated fields of a row that is not the current one
    void calcOther(QVector<Row>& rows);
    void beginInsert(bool atEnd);
    void takeCurrent();
    void loadPending(); // the first page, under a row being appended
    void fire(const Event& e) {
        if (e)
            e(*this);
    }
    void requireActive() const;
    void setState(State s);

    std::vector<std::unique_ptr<Field>> fields_;
    QVector<FieldDef> calcDefs_;
    State state_ = State::Inactive;
    Row buf_;    // the current row (or the row being edited)
    Row before_; // the row as it was before edit
    bool eof_ = true, bof_ = true;
    bool modified_ = false;
    bool insertAtEnd_ = false;
    int disabled_ = 0;
    bool inCalc_ = false;
    bool calcPending_ = false; // buf_'s calculated fields are not filled in yet
    bool unread_ = false;      // opened for appending, its first row not read yet
};

// Scope guard: the dataset's controls stay quiet while a long walk moves its cursor, and are
// refreshed once when the scope ends, however it ends. A refresh that fails while an error is
// already on its way out is logged (that first error is the one reported); otherwise its
// error goes on to the caller.
class ControlsDisabled {
public:
    explicit ControlsDisabled(Dataset& ds) : ds_(ds), unwinding_(std::uncaught_exceptions()) {
        ds_.disableControls();
    }
    ~ControlsDisabled() noexcept(false) {
        if (std::uncaught_exceptions() == unwinding_) {
            ds_.enableControls();
            return;
        }
        try {
            ds_.enableControls();
        } catch (const std::exception& e) {
            logDroppedRefresh(e);
        }
    }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    static void logDroppedRefresh(const std::exception& e);
    Dataset& ds_;
    int unwinding_;
};

} // namespace store
