'use strict';

// The log's redaction on the shapes parse-server writes: messages with JSON inside, meta
// objects, and entries cut by the length limit.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { formatEntry, entryMaxChars } = require('../log_adapter');

const token = 'r:0123456789abcdef0123456789abcdef';

test('secrets are cut out of every entry', () => {
  const cases = [
    // [name, message, meta, texts that must not appear, text that must]
    ['a quoted password in the input', 'Failed running cloud function signUp with:\n  Input: {"email":"a@b.c","password":"Qu\\"o\\\\\\"te1"}\n  Error: x', undefined, ['Qu', 'te1'], '"password":"(hidden)"'],
    ['a session token in the text', `Failed running beforeSubscribe on _Role for session ${token} with:`, undefined, [token, '0123456789abcdef'], 'for session (hidden)'],
    ['secrets in the meta object', 'Parse error', { params: { password: 'Secret1x' }, headers: { 'X-Parse-Session-Token': token, 'x-parse-master-key': 'mk' } }, ['Secret1x', token, '"mk"'], '"password":"(hidden)"'],
    ['nested JSON in a text', `Input: {"body":{"sessionToken":"${token}","where":{"a":1}}}`, undefined, [token], '"where":{"a":1}'],
    ['a bearer key', 'vendor said: Authorization: Bearer sk-live-abc123', undefined, ['sk-live-abc123'], 'Bearer (hidden)'],
    ['JSON cut by the length limit', `Input: {"prompt":"${'p'.repeat(entryMaxChars)}","password":"Secret1x"}`, undefined, ['Secret1x'], '(cut)'],
  ];
  for (const [name, message, meta, hidden, shown] of cases) {
    const line = formatEntry('error', message, meta);
    for (const text of hidden) assert.ok(!line.includes(text), `${name}: ${line.slice(0, 300)}`);
    assert.ok(line.includes(shown), `${name}: ${line.slice(0, 300)}`);
    assert.ok(line.length < entryMaxChars + 200, `${name}: ${line.length} characters`);
  }
});
