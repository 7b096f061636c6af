"""Writes .xls workbooks for the DDE tests with xlwt.

Reads a JSON list from standard input, one workbook each:
  {"path": "...", "sheets": [{"name": "feed", "cells": [[row, column, value], ...]}]}
Rows and columns count from 1, as "RnCm" items do. A value is a number, a text, or an object
{"time": "HH:MM:SS"}, {"date": "YYYY-MM-DD"} or {"number": 3, "format": "0.00"}.
Each workbook is written beside its path and renamed over it, so a reader never sees half of it.
"""
import datetime
import json
import os
import sys

import xlwt


def write_cell(sheet, row, column, value):
    if isinstance(value, dict):
        if "time" in value:
            t = datetime.datetime.strptime(value["time"], "%H:%M:%S").time()
            sheet.write(row, column, t, xlwt.easyxf(num_format_str="hh:mm:ss"))
        elif "date" in value:
            d = datetime.datetime.strptime(value["date"], "%Y-%m-%d").date()
            sheet.write(row, column, d, xlwt.easyxf(num_format_str="dd/mm/yyyy"))
        else:
            sheet.write(row, column, value["number"], xlwt.easyxf(num_format_str=value["format"]))
    else:
        sheet.write(row, column, value)


def main():
    for book in json.load(sys.stdin):
        workbook = xlwt.Workbook(encoding="utf-8")
        for entry in book["sheets"]:
            sheet = workbook.add_sheet(entry["name"])
            for row, column, value in entry.get("cells", []):
                write_cell(sheet, row - 1, column - 1, value)
        partial = book["path"] + ".partial"
        workbook.save(partial)
        os.replace(partial, book["path"])


if __name__ == "__main__":
    main()
