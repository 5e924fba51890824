// Typed values ({"__type": ...}) and operations ({"__op": ...}) in request bodies are checked
// before parse-server sees them. parse-server turns them into SDK objects inside its triggers,
// and a malformed one (a File without url, a Date without a valid iso, a Pointer without
// objectId) throws there, outside any handler, which ends the server process.
'use strict';

const { definitions } = require('./schema');

const INCORRECT_TYPE = 111;

const isText = (v) => typeof v === 'string' && v.length > 0;
const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);
const isLatitude = (v) => isNumber(v) && v >= -90 && v <= 90;
const isLongitude = (v) => isNumber(v) && v >= -180 && v <= 180;
const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const base64 = /^[A-Za-z0-9+/]*={0,2}$/;

// What each type must hold; the text says what is missing.
const typeRules = {
  Pointer: [(v) => isText(v.className) && isText(v.objectId), 'a Pointer needs a className and an objectId'],
  Object: [(v) => isText(v.className) && isText(v.objectId), 'an Object needs a className and an objectId'],
  Relation: [(v) => isText(v.className), 'a Relation needs a className'],
  Date: [(v) => isText(v.iso) && !Number.isNaN(Date.parse(v.iso)), 'a Date needs a valid "iso" date'],
  File: [(v) => isText(v.name) && isText(v.url), 'a File needs a name and the url of an uploaded file'],
  Bytes: [(v) => typeof v.base64 === 'string' && v.base64.length % 4 === 0 && base64.test(v.base64), 'Bytes need a base64 text'],
  GeoPoint: [(v) => isLatitude(v.latitude) && isLongitude(v.longitude),
    'a GeoPoint needs a latitude from -90 to 90 and a longitude from -180 to 180'],
  Polygon: [(v) => Array.isArray(v.coordinates) && v.coordinates.length >= 3 &&
    v.coordinates.every((p) => Array.isArray(p) && p.length === 2 && isLatitude(p[0]) && isLongitude(p[1])),
  'a Polygon needs at least three [latitude, longitude] points'],
};

const isPointer = (v) => isPlainObject(v) && v.__type === 'Pointer' && typeRules.Pointer[0](v);

// What each operation must hold, and which of its parts hold further values.
const opRules = {
  Delete: [() => true, ''],
  Increment: [(v) => isNumber(v.amount), 'Increment needs a number "amount"'],
  Add: [(v) => Array.isArray(v.objects), 'Add needs an "objects" list'],
  AddUnique: [(v) => Array.isArray(v.objects), 'AddUnique needs an "objects" list'],
  Remove: [(v) => Array.isArray(v.objects), 'Remove needs an "objects" list'],
  AddRelation: [(v) => Array.isArray(v.objects) && v.objects.every(isPointer), 'AddRelation needs a list of Pointers'],
  RemoveRelation: [(v) => Array.isArray(v.objects) && v.objects.every(isPointer), 'RemoveRelation needs a list of Pointers'],
  Batch: [(v) => Array.isArray(v.ops) && v.ops.every((op) => isPlainObject(op) && ['AddRelation', 'RemoveRelation'].includes(op.__op)),
    'Batch needs a list of AddRelation and RemoveRelation operations'],
};

const pathText = (path) => path.join('.') || 'the body';

// The column types each operation applies to. parse-server applies an operation to the stored
// value before the triggers run, and one that does not fit it throws there (a 500).
const opColumnTypes = {
  Increment: ['Number'], Add: ['Array'], AddUnique: ['Array'], Remove: ['Array'],
  AddRelation: ['Relation'], RemoveRelation: ['Relation'], Batch: ['Relation'],
};
const builtInColumns = {
  '*': { objectId: 'String', createdAt: 'Date', updatedAt: 'Date', ACL: 'ACL' },
  _User: { username: 'String', email: 'String', password: 'String', emailVerified: 'Boolean', authData: 'Object' },
  _Role: { name: 'String', users: 'Relation', roles: 'Relation' },
};
const columnTypes = new Map(definitions.map(({ className, fields }) => [className, {
  ...builtInColumns['*'], ...(builtInColumns[className] || {}),
  ...Object.fromEntries(Object.entries(fields).map(([name, field]) => [name, field.type])),
}]));

function opColumnProblem(className, path, value) {
  if (!className || !isPlainObject(value) || typeof value.__op !== 'string') return null;
  const allowed = opColumnTypes[value.__op];
  const type = columnTypes.get(className)?.[path.at(-1)];
  if (!allowed || !type || allowed.includes(type)) return null;
  return `Invalid operation at ${pathText(path)}: ${value.__op} does not apply to a ${type} column`;
}

// The first malformed typed value or misplaced operation in a value, as a message; null when
// there is none. Operations are allowed only where `opAllowed` says (a column's value).
function valueProblem(value, path, opAllowed) {
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i += 1) {
      const problem = valueProblem(value[i], [...path, i], false);
      if (problem) return problem;
    }
    return null;
  }
  if (!isPlainObject(value)) return null;
  if ('__op' in value) {
    if (!opAllowed) return `Invalid operation at ${pathText(path)}: an operation stands only for a whole column`;
    const rule = opRules[value.__op];
    if (!rule) return `Invalid operation at ${pathText(path)}: unknown operation ${JSON.stringify(String(value.__op)).slice(0, 40)}`;
    if (!rule[0](value)) return `Invalid operation at ${pathText(path)}: ${rule[1]}`;
    const parts = value.__op === 'Batch' ? value.ops : value.objects || [];
    // The objects of Add, Remove and relation operations are values; Batch holds operations.
    for (let i = 0; i < parts.length; i += 1) {
      const part = parts[i];
      const problem = value.__op === 'Batch'
        ? valueProblem(part, [...path, 'ops', i], true)
        : valueProblem(part, [...path, 'objects', i], false);
      if (problem) return problem;
    }
    return null;
  }
  if ('__type' in value) {
    const rule = typeRules[value.__type];
    if (!rule) return `Invalid value at ${pathText(path)}: unknown type ${JSON.stringify(String(value.__type)).slice(0, 40)}`;
    if (!rule[0](value)) return `Invalid value at ${pathText(path)}: ${rule[1]}`;
  }
  for (const [key, child] of Object.entries(value)) {
    if (key === '__type') continue;
    const problem = valueProblem(child, [...path, key], false);
    if (problem) return problem;
  }
  return null;
}

// The class a route writes, if it writes one.
function classOfRoute(route) {
  const match = /\/(?:classes\/([^/?]+)|(users|roles|installations|sessions))(?:\/|\?|$)/.exec(route);
  if (!match) return null;
  return match[1] || { users: '_User', roles: '_Role', installations: '_Installation', sessions: '_Session' }[match[2]];
}

// A body whose top-level values are columns (a save, or the parameters of a call).
function bodyProblem(body, path = [], className = null) {
  if (!isPlainObject(body)) return valueProblem(body, path, false);
  for (const [key, value] of Object.entries(body)) {
    const problem = valueProblem(value, [...path, key], true) || opColumnProblem(className, [...path, key], value);
    if (problem) return problem;
  }
  return null;
}

// A batch's sub-requests are run inside parse-server, past every middleware: each body is
// checked here as its own request would be.
function requestProblem(route, body) {
  if (route === '/batch' && isPlainObject(body) && Array.isArray(body.requests)) {
    for (let i = 0; i < body.requests.length; i += 1) {
      const sub = body.requests[i];
      if (!isPlainObject(sub)) continue; // parse-server refuses it itself
      const problem = bodyProblem(sub.body, ['requests', i, 'body'], typeof sub.path === 'string' ? classOfRoute(sub.path) : null);
      if (problem) return problem;
    }
    const { requests, ...rest } = body;
    return bodyProblem(rest);
  }
  return bodyProblem(body, [], classOfRoute(route));
}

// Query-string parameters carrying JSON ("where") hold typed values too.
function queryProblem(query) {
  for (const [name, text] of Object.entries(query || {})) {
    if (typeof text !== 'string' || !/^\s*[[{]/.test(text)) continue;
    let value;
    try {
      value = JSON.parse(text);
    } catch {
      continue; // parse-server answers malformed JSON itself
    }
    const problem = valueProblem(value, [name], false);
    if (problem) return problem;
  }
  return null;
}

// Runs after the body is parsed (jsonDepthGuard); file uploads are raw bytes and pass.
function typedValueGuard(req, res, next) {
  const problem = queryProblem(req.query) || (req.path.startsWith('/files/') ? null : requestProblem(req.path, req.body));
  if (!problem) return next();
  return res.status(400).json({ code: INCORRECT_TYPE, error: problem });
}

module.exports = { typedValueGuard, requestProblem };
