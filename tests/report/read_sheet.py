#!/usr/bin/python3
"""Reads a spreadsheet the suite wrote, as an independent reader would, and prints it a row a
line, cells separated by tabs: amounts as Italian text ("1.234,56"), dates dd/mm/yyyy, whole
numbers as they are, texts as they are. An .xlsx is read with openpyxl; a .csv with Python's csv
module and ';' as separator. A cell that should be an amount and is not stored as one, or an
amount without the "#,##0.00" format, or a date not stored as a date, is an error (exit 1)."""
import csv
import datetime
import re
import sys

AMOUNT_CSV = re.compile(r"^-?\d+,\d{2}$")


def italian(value):
    text = f"{abs(value):,.2f}".replace(",", "X").replace(".", ",").replace("X", ".")
    return ("-" if round(value, 2) < 0 else "") + text


def read_xlsx(path):
    import openpyxl

    wb = openpyxl.load_workbook(path)
    ws = wb.active
    rows = []
    for row in ws.iter_rows():
        out = []
        for cell in row:
            v = cell.value
            if v is None:
                out.append("")
            elif isinstance(v, datetime.datetime) or isinstance(v, datetime.date):
                if not cell.is_date:
                    raise SystemExit(f"{cell.coordinate}: data senza formato di data")
                out.append(v.strftime("%d/%m/%Y"))
            elif isinstance(v, bool):
                out.append(str(v))
            elif isinstance(v, (int, float)):
                if cell.number_format == "#,##0.00":
                    out.append(italian(float(v)))
                elif cell.number_format == "General" and float(v).is_integer():
                    out.append(str(int(v)))
                else:
                    raise SystemExit(f"{cell.coordinate}: formato {cell.number_format!r}")
            else:
                if AMOUNT_CSV.match(str(v)) or re.match(r"^-?[\d.]+,\d{2}$", str(v)):
                    raise SystemExit(f"{cell.coordinate}: importo scritto come testo: {v}")
                out.append(str(v))
        rows.append(out)
    return rows


def read_csv(path):
    rows = []
    with open(path, newline="", encoding="utf-8-sig") as f:
        for row in csv.reader(f, delimiter=";"):
            rows.append([italian(float(c.replace(",", "."))) if AMOUNT_CSV.match(c) else c
                         for c in row])
    return rows


def main():
    path = sys.argv[1]
    rows = read_csv(path) if path.lower().endswith(".csv") else read_xlsx(path)
    for row in rows:
        while row and row[-1] == "":
            row.pop()
        print("\t".join(row))


if __name__ == "__main__":
    main()
