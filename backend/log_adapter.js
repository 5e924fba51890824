// The server's log: one line per entry in owner-only files under the logs folder, and the
// entries at or above the log level on standard error. Secrets never reach either: every JSON
// value inside an entry is parsed and its secret keys replaced, session tokens anywhere else
// are cut out, and each entry is truncated, so a request with megabytes of parameters costs
// the log one short line.
'use strict';

const fs = require('fs');
const path = require('path');

const levels = ['error', 'warn', 'info', 'verbose', 'debug', 'silly'];
const entryMaxChars = 2000;
const hidden = '(hidden)';

// Keys whose values are secrets wherever they appear, compared without case and separators.
const secretKeys = new Set([
  'password', 'sessiontoken', 'xparsesessiontoken', 'token', 'masterkey', 'xparsemasterkey',
  'clientkey', 'xparseclientkey', 'javascriptkey', 'restapikey', 'authorization', 'apikey', 'xapikey',
  'newpassword', 'authdata',
]);
const isSecretKey = (key) => secretKeys.has(String(key).toLowerCase().replace(/[^a-z]/g, ''));

// Session tokens as the server makes them, and anything after a Bearer.
const tokenPatterns = [[/\br:[0-9a-f]{16,}\b/gi, hidden], [/(Bearer\s+)[^\s"',;]+/gi, `$1${hidden}`]];

function redactValue(value, depth = 0) {
  if (depth > 20) return '(nested too deep)';
  if (Array.isArray(value)) return value.map((v) => redactValue(v, depth + 1));
  if (value && typeof value === 'object') {
    const out = {};
    for (const [key, v] of Object.entries(value)) out[key] = isSecretKey(key) ? hidden : redactValue(v, depth + 1);
    return out;
  }
  return value;
}

// The end of the JSON object or array that starts at `start`, honouring strings and escapes;
// -1 when it does not close.
function closingIndex(text, start) {
  const stack = [];
  let inString = false;
  for (let i = start; i < text.length; i += 1) {
    const c = text[i];
    if (inString) {
      if (c === '\\') i += 1;
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
    } else if (c === '{' || c === '[') {
      stack.push(c === '{' ? '}' : ']');
    } else if (c === '}' || c === ']') {
      if (stack.pop() !== c) return -1;
      if (!stack.length) return i;
    }
  }
  return -1;
}

// Replaces every JSON object inside a text by its redacted form. A password with quotes in it
// is one JSON string to the parser, so it goes as a whole. Text that opens a JSON object and
// never closes it (a truncated entry) is cut at that point, since its secrets cannot be told.
function redactText(text) {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const open = text.indexOf('{', i);
    if (open < 0) {
      out += text.slice(i);
      break;
    }
    out += text.slice(i, open);
    const close = closingIndex(text, open);
    if (close < 0) {
      out += '{(cut)';
      break;
    }
    const candidate = text.slice(open, close + 1);
    try {
      out += JSON.stringify(redactValue(JSON.parse(candidate)));
    } catch {
      out += '{';
      i = open + 1;
      continue;
    }
    i = close + 1;
  }
  for (const [pattern, replacement] of tokenPatterns) out = out.replace(pattern, replacement);
  return out;
}

function truncate(text) {
  return text.length > entryMaxChars ? `${text.slice(0, entryMaxChars)}... (${text.length} characters)` : text;
}

// Meta objects can be large (the parameters of a call): only a bounded JSON form is kept.
function metaText(meta) {
  if (meta === undefined || meta === null) return '';
  let json;
  try {
    json = JSON.stringify(redactValue(meta instanceof Error ? { message: meta.message } : meta));
  } catch {
    return '';
  }
  if (!json || json === '{}') return '';
  return ` ${json.length > entryMaxChars ? `${json.slice(0, entryMaxChars)}...` : json}`;
}

function formatEntry(level, message, meta) {
  const text = typeof message === 'string' ? message : JSON.stringify(message === undefined ? '' : message);
  // Redact first, so truncation cannot leave half a secret; redact again after joining, since
  // cutting the text may open a JSON object that no longer closes.
  return redactText(truncate(`${new Date().toISOString()} ${level}: ${redactText(String(text))}${metaText(meta)}`));
}

class KorvalenLogAdapter {
  constructor({ folder, level = 'warn', console: toConsole = process.stderr }) {
    this.level = levels.includes(level) ? level : 'warn';
    this.console = toConsole;
    fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
    fs.chmodSync(folder, 0o700);
    this.files = { all: path.join(folder, 'parse-server.log'), errors: path.join(folder, 'parse-server.err') };
    for (const file of Object.values(this.files)) {
      fs.closeSync(fs.openSync(file, 'a', 0o600));
      fs.chmodSync(file, 0o600);
    }
  }

  log(level, message, ...rest) {
    const meta = rest.length > 1 ? rest : rest[0];
    const rank = levels.indexOf(level);
    if (rank < 0 || rank > levels.indexOf(this.level)) return;
    const line = `${formatEntry(level, message, meta)}\n`;
    try {
      fs.appendFileSync(this.files.all, line, { mode: 0o600 });
      if (level === 'error') fs.appendFileSync(this.files.errors, line, { mode: 0o600 });
    } catch {
      // A full disk must not take the server down; the console still gets the line.
    }
    if (this.console) this.console.write(line);
  }

  // The logs route of the master key reads nothing back: the files are for the operator.
  query(options, callback = () => {}) {
    callback([]);
    return Promise.resolve([]);
  }
}

module.exports = { KorvalenLogAdapter, redactText, formatEntry, entryMaxChars };
