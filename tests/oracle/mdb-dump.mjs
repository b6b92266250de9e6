#!/usr/bin/env node
// Prints the user tables of a Jet file as JSON, read with the npm package
// mdb-reader, in the shape `zandrel-cli db-export` prints. The tests use it
// as a second reader, independent of libmdb, to check files our writer makes.
//
//   node mdb-dump.mjs FILE [PASSWORD]        the tables
//   node mdb-dump.mjs FILE --stored-password the password stored in the header
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, arg] = process.argv.slice(2);
if (!file) {
  process.stderr.write("usage: mdb-dump.mjs FILE [PASSWORD | --stored-password]\n");
  process.exit(2);
}

const typeNames = { float: "single", repid: "guid" };

function pad(n, width = 2) {
  return String(n).padStart(width, "0");
}

function cell(type, value) {
  if (value === null || value === undefined) return null;
  switch (type) {
    case "datetime":
      return `${pad(value.getUTCFullYear(), 4)}-${pad(value.getUTCMonth() + 1)}-${pad(value.getUTCDate())}` +
        `T${pad(value.getUTCHours())}:${pad(value.getUTCMinutes())}:${pad(value.getUTCSeconds())}`;
    case "binary":
    case "ole":
      return Buffer.from(value).toString("base64");
    case "repid":
      return `{${String(value).toUpperCase()}}`;
    case "bigint":
      return String(value);
    default:
      return value;
  }
}

try {
  const reader = new MDBReader(readFileSync(file), arg && arg !== "--stored-password" ? { password: arg } : {});
  if (arg === "--stored-password") {
    process.stdout.write(JSON.stringify(reader.getPassword() ?? "") + "\n");
  } else {
    const tables = reader.getTableNames().map((name) => {
      const table = reader.getTable(name);
      const columns = table.getColumns();
      const rows = table.getData().map((row) => columns.map((c) => cell(c.type, row[c.name])));
      return {
        name,
        columns: columns.map((c) => ({ name: c.name, type: typeNames[c.type] ?? c.type })),
        rows,
      };
    });
    process.stdout.write(JSON.stringify({ tables }) + "\n");
  }
} catch (e) {
  process.stderr.write(`mdb-dump: ${file}: ${e.message}\n`);
  process.exit(1);
}
