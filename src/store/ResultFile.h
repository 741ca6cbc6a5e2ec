#pragma once
#include <QVariant>
#include <QVector>

#include <functional>
#include <vector>

struct sqlite3_stmt;

namespace store {

// One value of a result row as SQLite gave it: its storage class (SQLITE_NULL, SQLITE_INTEGER,
// SQLITE_FLOAT or SQLITE_TEXT; a blob is kept as its bytes, as text) and the value itself.
struct RawCell {
    int type = 0;
    qint64 integer = 0;
    double real = 0;
    const char* text = nullptr;
    int size = 0;
};

// The rows of one run of a statement, copied in the order the statement gives them into a
// file of the temporary folder that has no name there (it is unlinked as soon as it is
// created, so nothing is left behind even when the program dies). Rows are read back by
// number, a few blocks at a time: memory stays flat however many rows. The file belongs to no
// connection, so the rows outlive the transaction and the connection they were read in.
class ResultFile {
public:
    explicit ResultFile(int columns);
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // The statement's current row, its first `columns` values; gives them as read (valid until
    // the statement steps on), so a walk that stands at the statement's edge takes its row from
    // there instead of reading it back.
    const RawCell* append(sqlite3_stmt* s);
    // A row given as values: integers and booleans as integers, dates and times as text.
    void append(const QVector<QVariant>& values);
    qint64 rowCount() const { return rows_; }
    // Rows from, from + 1, ... from + count - 1 in order: `row` gets each one's number and its
    // values (valid during the call only).
    void read(qint64 from, qint64 count, const std::function<void(qint64, const RawCell*)>& row);

private:
    void write(); // the row in cells_ into the buffer, and on to the file when it is full
    char* room(size_t bytes);
    void flush();
    void create();

    int columns_;
    int fd_ = -1;
    qint64 rows_ = 0;
    qint64 written_ = 0;         // bytes in the file; the buffer's bytes follow them
    std::vector<char> buffer_;   // rows not written to the file yet
    size_t used_ = 0;            // bytes of buffer_ in use
    std::vector<qint64> blocks_; // where every block of rows starts
    std::vector<char> page_;     // rows read back from the file
    std::vector<RawCell> cells_; // the row being read back
};

} // namespace store
