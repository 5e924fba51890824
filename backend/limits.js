// Size caps of every text the backend stores or takes as a parameter, in UTF-16 code units
// (the client's measure). Each is well above what the application writes: addresses and
// names as people type them, titles of pull requests, the longest paths and hashes Git makes,
// and annotation bodies of a model's longest answer.
'use strict';

const hashChars = 128; // SHA-1 and SHA-256 object names with room to spare.

const columnMaxChars = Object.freeze({
  _User: { username: 254, email: 254, displayName: 200, password: 256 },
  Repository: { url: 2048 },
  UserRepository: { displayName: 500, accountName: 500, localPathMac: 4096 },
  Review: { title: 1000, stagedTreeHash: hashChars, reworkCommitSha: hashChars },
  ReviewCommit: { hash: hashChars },
  ReviewAnnotation: { body: 200000, filePath: 4096, hash: hashChars },
  Notification: { message: 2000 },
});

const parameterMaxChars = Object.freeze({
  signUp: { email: 254, password: 256, displayName: 200 },
  sendAiPrompt: { model: 200, vendor: 32 },
});

function tooLong(what, max, length) {
  return `${what} is too long (${length} characters; at most ${max})`;
}

// The first column of the object over its cap, as a message; null when all fit.
function columnProblem(object) {
  const caps = columnMaxChars[object.className] || {};
  for (const [column, max] of Object.entries(caps)) {
    const value = object.get(column);
    if (typeof value === 'string' && value.length > max) return tooLong(`${object.className}.${column}`, max, value.length);
  }
  return null;
}

// The first parameter of a cloud function over its cap, as a message; null when all fit.
function parameterProblem(functionName, params, extraCaps = {}) {
  const caps = { ...(parameterMaxChars[functionName] || {}), ...extraCaps };
  for (const [name, max] of Object.entries(caps)) {
    const value = params ? params[name] : undefined;
    if (typeof value === 'string' && value.length > max) return tooLong(`The parameter "${name}"`, max, value.length);
  }
  return null;
}

module.exports = { columnMaxChars, parameterMaxChars, columnProblem, parameterProblem };
