#!/usr/bin/python3
"""Writes the spreadsheet benchmark inputs into a folder (default /tmp/qp-spreadsheet-bench):
big.xlsx (100,000 rows x 10 columns, openpyxl write-only), big.csv (the same rows) and big.xls
(65,535 rows x 10 columns, xlwt). Columns: id, name, sku, price, qty, date, note, code, city, flag.

    /usr/bin/python3 bench/make_big_xlsx.py [folder]
"""
import csv
import datetime as dt
import os
import random
import sys

import openpyxl
import xlwt

HEADER = ["id", "name", "sku", "price", "qty", "date", "note", "code", "city", "flag"]
CITIES = ["上海", "北京", "深圳", "Berlin", "Paris", "東京", "Lagos", "Lima"]


def rows(count):
    rng = random.Random(20240601)
    start = dt.datetime(2020, 1, 1)
    for i in range(1, count + 1):
        yield [i, "商品 %d" % i, "SKU-%06d" % rng.randrange(1000000), round(rng.uniform(1, 999), 2),
               rng.randrange(1, 500), start + dt.timedelta(days=i % 2000, seconds=rng.randrange(86400)),
               "备注 note %d" % (i * 7), "C%08X" % rng.getrandbits(32), CITIES[i % len(CITIES)], i % 3 == 0]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/tmp/qp-spreadsheet-bench"
    os.makedirs(folder, exist_ok=True)
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("data")
    ws.append(HEADER)
    for r in rows(100000):
        ws.append(r)
    wb.save(os.path.join(folder, "big.xlsx"))

    with open(os.path.join(folder, "big.csv"), "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f)
        w.writerow(HEADER)
        for r in rows(100000):
            w.writerow(r[:5] + [r[5].strftime("%Y-%m-%d %H:%M:%S")] + r[6:])

    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("data")
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS")
    for c, h in enumerate(HEADER):
        sheet.write(0, c, h)
    for r, values in enumerate(rows(65535), start=1):
        for c, v in enumerate(values):
            if isinstance(v, dt.datetime):
                sheet.write(r, c, v, date_style)
            else:
                sheet.write(r, c, v)
    book.save(os.path.join(folder, "big.xls"))
    print("written to", folder)


if __name__ == "__main__":
    main()
