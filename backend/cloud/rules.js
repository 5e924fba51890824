// Small helpers shared by the triggers that enforce the access rules.
'use strict';

const { enumColumns } = require('../schema');

const master = { useMasterKey: true };

// A value the rules do not accept (unknown name, wrong form, change the tables forbid).
function refuse(message) {
  return new Parse.Error(Parse.Error.VALIDATION_ERROR, message);
}

// A change the requesting user has no right to make, on a row they can see.
function forbid(message) {
  return new Parse.Error(Parse.Error.OPERATION_FORBIDDEN, message);
}

// What the server answers for rows the user cannot see, so that their existence is not told.
function notFound(message = 'Object not found.') {
  return new Parse.Error(Parse.Error.OBJECT_NOT_FOUND, message);
}

function pointerId(value) {
  return value && value.id ? value.id : null;
}

function sameAcl(a, b) {
  return JSON.stringify(a ? a.toJSON() : null) === JSON.stringify(b ? b.toJSON() : null);
}

// Compares stored column values the way the rules care about: pointers by objectId, the rest
// by their JSON form; absent and null are the same.
function sameValue(a, b) {
  const norm = (v) => {
    if (v === undefined || v === null) return null;
    if (v instanceof Parse.Object) return `pointer:${v.className}:${v.id}`;
    return JSON.stringify(v && typeof v.toJSON === 'function' ? v.toJSON() : v);
  };
  return norm(a) === norm(b);
}

// The columns an update changes (sent and different from the stored value).
function changedColumns(object, original) {
  return object.dirtyKeys().filter((key) => key !== 'ACL' && !sameValue(object.get(key), original.get(key)));
}

// Enumeration columns hold one of their value names, or nothing (read as the default).
function checkEnumColumns(object) {
  const columns = enumColumns[object.className] || {};
  for (const [column, values] of Object.entries(columns)) {
    const value = object.get(column);
    if (value === undefined || value === null) continue;
    if (typeof value !== 'string' || !values.includes(value)) {
      throw refuse(`${object.className}.${column} must be one of ${values.join(', ')}; got ${JSON.stringify(value)}`);
    }
  }
}

function requireSignedIn(request, what) {
  if (!request.master && !request.user) {
    throw new Parse.Error(Parse.Error.SESSION_MISSING, `${what} needs a signed-in user`);
  }
}

module.exports = {
  master, refuse, forbid, notFound, pointerId, sameAcl, sameValue, changedColumns, checkEnumColumns,
  requireSignedIn,
};
