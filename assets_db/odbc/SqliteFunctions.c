/* The SQL functions of the asset databases that SQLite lacks, as a loadable extension. The SQLite ODBC
 * driver loads it by the data source's LoadExt attribute.
 *   Val(text)       the number at the start of the text (blanks skipped, one sign, one decimal point,
 *                   an exponent); 0 when there is none. Numbers pass through.
 *   DateValue(text) a date written month/day/year (or year-month-day) as "YYYY-MM-DD 00:00:00", the form
 *                   the date columns hold, so that it compares with them; NULL for anything else. */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void ValFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  (void)argc;
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    sqlite3_result_value(context, argv[0]);
    return;
  }
  const unsigned char* text = sqlite3_value_text(argv[0]);
  char number[64];
  size_t n = 0;
  int seenDigit = 0, seenPoint = 0, seenExponent = 0;
  for (const unsigned char* p = text; p != NULL && *p != 0 && n + 1 < sizeof number; ++p) {
    unsigned char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c >= '0' && c <= '9') {
      seenDigit = 1;
    } else if ((c == '+' || c == '-') && (n == 0 || number[n - 1] == 'e')) {
    } else if (c == '.' && !seenPoint && !seenExponent) {
      seenPoint = 1;
    } else if ((c == 'e' || c == 'E') && seenDigit && !seenExponent) {
      seenExponent = 1;
      c = 'e';
    } else {
      break;
    }
    number[n++] = (char)c;
  }
  number[n] = 0;
  sqlite3_result_double(context, seenDigit ? strtod(number, NULL) : 0.0);
}

static int ValidDate(int year, int month, int day) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
  if (day > days[month - 1]) return 0;
  int leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

static void DateValueFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  (void)argc;
  const unsigned char* text = sqlite3_value_text(argv[0]);
  int year = 0, month = 0, day = 0;
  char tail = 0;
  if (text == NULL) {
    sqlite3_result_null(context);
    return;
  }
  if (sscanf((const char*)text, " %d/%d/%d %c", &month, &day, &year, &tail) != 3 &&
      sscanf((const char*)text, " %d-%d-%d %c", &year, &month, &day, &tail) != 3) {
    sqlite3_result_null(context);
    return;
  }
  if (!ValidDate(year, month, day)) {
    sqlite3_result_null(context);
    return;
  }
  char out[32];
  snprintf(out, sizeof out, "%04d-%02d-%02d 00:00:00", year, month, day);
  sqlite3_result_text(context, out, -1, SQLITE_TRANSIENT);
}

int sqlite3_extension_init(sqlite3* db, char** error, const sqlite3_api_routines* api) {
  (void)error;
  SQLITE_EXTENSION_INIT2(api);
  int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function(db, "Val", 1, flags, NULL, ValFunction, NULL, NULL);
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "DateValue", 1, flags, NULL, DateValueFunction, NULL, NULL);
  return rc;
}
