// The vendor adapters against an in-process fake vendor: what goes on the wire, and how
// each kind of failure comes back.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');

const { createFakeVendor } = require('../fake-vendor/server');
const { askVendor, VendorError } = require('../vendors');
const { aiSettings } = require('../vendors/settings');

const keys = { anthropic: 'test-anthropic-key-1', xai: 'test-xai-key-2' };
let fake;
let baseUrl;

function settingsFor(url, extra = {}) {
  return aiSettings({
    KORVALEN_ANTHROPIC_API_KEY: keys.anthropic,
    KORVALEN_ANTHROPIC_BASE_URL: url,
    KORVALEN_XAI_API_KEY: keys.xai,
    KORVALEN_XAI_BASE_URL: url,
    ...extra,
  });
}

function uniquePrompt(...lines) {
  const nonce = `nonce-${crypto.randomBytes(8).toString('hex')}`;
  return { nonce, prompt: [`Review ${nonce}`, '--- File: src/a.cpp (modified) ---', 'int a;', ...lines].join('\n') };
}

async function recorded(nonce) {
  const res = await fetch(`${baseUrl}/__admin/requests?contains=${encodeURIComponent(nonce)}`);
  return res.json();
}

async function rejection(promise) {
  try {
    await promise;
  } catch (err) {
    return err;
  }
  assert.fail('the call succeeded');
}

test.before(async () => {
  fake = createFakeVendor(keys);
  await new Promise((resolve) => fake.listen(0, '127.0.0.1', resolve));
  baseUrl = `http://127.0.0.1:${fake.address().port}`;
});

test.after(() => {
  fake.closeAllConnections();
  fake.close();
});

test('anthropic: messages request with the key and version headers', async () => {
  const { nonce, prompt } = uniquePrompt();
  const settings = settingsFor(`${baseUrl}/`, { KORVALEN_ANTHROPIC_MAX_TOKENS: '1234' });
  const text = await askVendor({ vendor: 'anthropic', model: 'claude-test', prompt, settings });

  const answer = JSON.parse(/```json\n([\s\S]*?)\n```/.exec(text)[1]);
  assert.deepEqual(answer.annotations[0], {
    filePath: 'src/a.cpp', lineNumber: 1, type: 'comment', body: 'Fake review note on src/a.cpp.',
  });
  assert.equal(answer.rating, 4);

  const [request] = await recorded(nonce);
  assert.equal(request.method, 'POST');
  assert.equal(request.path, '/v1/messages');
  assert.equal(request.headers['x-api-key'], keys.anthropic);
  assert.equal(request.headers['anthropic-version'], '2023-06-01');
  assert.equal(request.headers['content-type'], 'application/json');
  assert.equal(request.headers.authorization, undefined);
  assert.deepEqual(request.body, {
    model: 'claude-test', max_tokens: 1234, messages: [{ role: 'user', content: prompt }],
  });
});

test('xai: chat-completions request with a bearer key', async () => {
  const { nonce, prompt } = uniquePrompt('FAKE-VENDOR: rating 2');
  const text = await askVendor({ vendor: 'xai', model: 'grok-test', prompt, settings: settingsFor(baseUrl) });
  assert.match(text, /"rating": 2/);

  const [request] = await recorded(nonce);
  assert.equal(request.path, '/v1/chat/completions');
  assert.equal(request.headers.authorization, `Bearer ${keys.xai}`);
  assert.equal(request.headers['x-api-key'], undefined);
  assert.equal(request.headers['content-type'], 'application/json');
  assert.deepEqual(request.body, {
    model: 'grok-test', messages: [{ role: 'user', content: prompt }], stream: false,
  });
});

test('the model text is relayed as it is, also when it is no JSON or empty', async () => {
  for (const vendor of ['anthropic', 'xai']) {
    const malformed = uniquePrompt('FAKE-VENDOR: malformed').prompt;
    assert.match(await askVendor({ vendor, model: 'm', prompt: malformed, settings: settingsFor(baseUrl) }), /not JSON/);
    const empty = uniquePrompt('FAKE-VENDOR: reply').prompt;
    assert.equal(await askVendor({ vendor, model: 'm', prompt: empty, settings: settingsFor(baseUrl) }), '');
  }
});

test('failures of the vendor', async (t) => {
  const cases = [
    { name: 'rate limit', line: 'FAKE-VENDOR: 429', status: 429, rateLimited: true, message: /rate limiting requests \(429\): Rate limit reached/ },
    { name: 'server error', line: 'FAKE-VENDOR: status 500', status: 500, rateLimited: false, message: /refused the request \(500\): scripted failure 500/ },
    { name: 'body that is not JSON', line: 'FAKE-VENDOR: invalid-body', status: 200, rateLimited: false, message: /answer that is not JSON/ },
  ];
  for (const vendor of ['anthropic', 'xai']) {
    for (const c of cases) {
      await t.test(`${vendor}: ${c.name}`, async () => {
        const { prompt } = uniquePrompt(c.line);
        const err = await rejection(askVendor({ vendor, model: 'm', prompt, settings: settingsFor(baseUrl) }));
        assert.ok(err instanceof VendorError);
        assert.equal(err.status, c.status);
        assert.equal(err.rateLimited, c.rateLimited);
        assert.match(err.message, c.message);
        assert.ok(err.message.startsWith(vendor));
      });
    }
  }
});

test('a wrong key is refused by the vendor and the key is not in the error', async () => {
  const settings = settingsFor(baseUrl, { KORVALEN_XAI_API_KEY: 'wrong-key-xyz' });
  const err = await rejection(askVendor({ vendor: 'xai', model: 'm', prompt: 'p', settings }));
  assert.equal(err.status, 401);
  assert.doesNotMatch(err.message, /wrong-key-xyz/);
});

test('a key the vendor echoes in its error text is cut out', async () => {
  const settings = settingsFor(baseUrl);
  const fetchImpl = async () => new Response(JSON.stringify({ error: { message: `bad key ${keys.anthropic} given` } }), { status: 401 });
  const err = await rejection(askVendor({ vendor: 'anthropic', model: 'm', prompt: 'p', settings, fetchImpl }));
  assert.equal(err.message, 'anthropic refused the request (401): bad key [redacted] given');
});

test('a slow vendor runs into the time limit', async () => {
  const { prompt } = uniquePrompt('FAKE-VENDOR: slow 800');
  const settings = settingsFor(baseUrl, { KORVALEN_AI_VENDOR_TIMEOUT_MS: '100' });
  const err = await rejection(askVendor({ vendor: 'anthropic', model: 'm', prompt, settings }));
  assert.equal(err.message, 'anthropic did not answer within 0.1 s');
  assert.equal(err.status, 0);

  // Within the limit the slow answer arrives.
  const slow = uniquePrompt('FAKE-VENDOR: slow 100').prompt;
  assert.match(await askVendor({ vendor: 'xai', model: 'm', prompt: slow, settings: settingsFor(baseUrl) }), /```json/);
});

test('an unreachable vendor, a vendor without key and an unknown vendor', async () => {
  const closed = await new Promise((resolve) => {
    const probe = require('node:net').createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
  let err = await rejection(askVendor({ vendor: 'xai', model: 'm', prompt: 'p', settings: settingsFor(`http://127.0.0.1:${closed}`) }));
  assert.match(err.message, /^Could not reach xai/);

  err = await rejection(askVendor({ vendor: 'anthropic', model: 'm', prompt: 'p', settings: aiSettings({}) }));
  assert.equal(err.message, 'The backend has no API key for anthropic');

  err = await rejection(askVendor({ vendor: 'unknown', model: 'm', prompt: 'p', settings: settingsFor(baseUrl) }));
  assert.equal(err.message, 'No model vendor named "unknown"');
});

test('settings fall back to their defaults on bad numbers', () => {
  const s = aiSettings({ KORVALEN_AI_PROMPT_MAX_CHARS: 'lots', KORVALEN_AI_VENDOR_TIMEOUT_MS: '-5' });
  assert.equal(s.promptMaxChars, 2000000);
  assert.equal(s.timeoutMs, 110000);
  assert.equal(s.vendors.anthropic.baseUrl, 'https://api.anthropic.com');
  assert.equal(s.vendors.xai.baseUrl, 'https://api.x.ai');
  assert.equal(s.vendors.anthropic.apiKey, '');
});
