#!/usr/bin/python3
"""The comparison point of the spreadsheet benchmark: openpyxl read-only mode reading every cell of
big.xlsx (made by make_big_xlsx.py). Prints the best wall time of a few runs in seconds.

    /usr/bin/python3 bench/openpyxl_read.py [folder] [runs]
"""
import os
import sys
import time

import openpyxl


def read_all(path):
    wb = openpyxl.load_workbook(path, read_only=True)
    cells = 0
    for ws in wb.worksheets:
        for row in ws.iter_rows(values_only=True):
            cells += len(row)
    wb.close()
    return cells


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/tmp/qp-spreadsheet-bench"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    path = os.path.join(folder, "big.xlsx")
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        cells = read_all(path)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print("openpyxl read-only: %d cells, best of %d: %.3f s" % (cells, runs, best))


if __name__ == "__main__":
    main()
