// The cloud function "sendAiPrompt" on the running backend (scripts/backend start), with
// the fake vendor behind it. Each run makes its own user and Agent rows and removes them.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { Parse, settings: env, master, newUser, pointerTo } = require('./backend');

const serverUrl = env.KORVALEN_SERVER_URL;
const fakeUrl = env.KORVALEN_FAKE_VENDOR_URL;
const promptMaxChars = Number(process.env.KORVALEN_AI_PROMPT_MAX_CHARS || 2000000);
const runId = crypto.randomBytes(6).toString('hex');
const needsFake = fakeUrl ? {} : { skip: 'the backend runs with real vendor keys' };

const agents = {};
const replies = [];
const sentNonces = [];
let user;
let session;

// Plain HTTP, not the SDK: the status of the reply is part of what is tested.
async function rest(method, route, { body, session: token } = {}) {
  const headers = {
    'X-Parse-Application-Id': env.KORVALEN_APP_ID,
    'X-Parse-Client-Key': env.KORVALEN_CLIENT_KEY,
    'Content-Type': 'application/json',
  };
  if (token) headers['X-Parse-Session-Token'] = token;
  const res = await fetch(serverUrl + route, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await res.text();
  replies.push(text);
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status: res.status, json, text };
}

function sendAiPrompt(params, token = session) {
  return rest('POST', '/functions/sendAiPrompt', { body: params, session: token });
}

function uniquePrompt(...lines) {
  const nonce = `nonce-${crypto.randomBytes(8).toString('hex')}`;
  sentNonces.push(nonce);
  return { nonce, prompt: [`Review ${nonce}`, '--- File: src/main.cpp (modified) ---', ...lines].join('\n') };
}

async function vendorRequests(nonce) {
  if (!fakeUrl) return [];
  const res = await fetch(`${fakeUrl}/__admin/requests?contains=${encodeURIComponent(nonce)}`);
  return res.json();
}

function assertRefused(reply, status, message) {
  assert.equal(reply.status, status, reply.text);
  assert.match(reply.json.error, message);
}

test.before(async () => {
  user = await newUser('AI Test User');
  session = user.user.getSessionToken();
  // Agents are run by those who steer a review: its creator among them.
  await new Parse.Object('Review').save({ title: `AI ${runId}`, state: 'draft' }, user.options);
  const rows = {
    claude: { name: `Claude ${runId}`, model: `claude-${runId}`, vendor: 'anthropic', enabled: true },
    grok: { name: `Grok ${runId}`, model: `grok-${runId}`, vendor: 'xai', enabled: true },
    disabled: { name: `Off ${runId}`, model: `off-${runId}`, vendor: 'anthropic', enabled: false },
    noFlag: { name: `Default ${runId}`, model: `default-${runId}`, vendor: 'xai' },
    unknownVendor: { name: `Odd ${runId}`, model: `odd-${runId}`, vendor: 'unknown', enabled: true },
  };
  for (const [key, row] of Object.entries(rows)) {
    agents[key] = { ...row, object: await new Parse.Object('Agent').save(row, master) };
  }
});

test.after(async () => {
  await Parse.Object.destroyAll(Object.values(agents).map((a) => a.object), master);
  if (user) await user.user.destroy(master);
});

test('refused without a session or with an invalid one', async () => {
  const { nonce, prompt } = uniquePrompt();
  const params = { prompt, model: agents.claude.model, vendor: 'anthropic' };
  assertRefused(await sendAiPrompt(params, null), 400, /^sendAiPrompt needs a signed-in user$/);
  assert.equal((await sendAiPrompt(params, 'r:not-a-session')).status, 400);
  assert.deepEqual(await vendorRequests(nonce), []);
});

test('refused for a signed-in user who runs the agents of no review, relayed once it does', async () => {
  const { nonce, prompt } = uniquePrompt();
  const params = { prompt, model: agents.claude.model, vendor: 'anthropic' };
  const stranger = await newUser('Stranger');
  // A reviewer in someone else's review does not run its agents either.
  const review = await new Parse.Object('Review').save({ title: `Theirs ${runId}`, state: 'draft' }, user.options);
  await new Parse.Object('ReviewUser').save({ user: pointerTo(stranger.user), review, role: 'reviewer', status: 'pending' }, user.options);
  const refused = /^sendAiPrompt is for those who run the agents of a review$/;
  assertRefused(await sendAiPrompt(params, stranger.options.sessionToken), 400, refused);
  assert.deepEqual(await vendorRequests(nonce), []);

  const owner = await newUser('Owner');
  await new Parse.Object('ReviewUser').save({ user: pointerTo(owner.user), review, role: 'owner', status: 'pending' }, user.options);
  assert.equal((await sendAiPrompt(params, owner.options.sessionToken)).status, 200);
});

test('refused for a model and vendor that no enabled agent has', async () => {
  const pairs = [
    [agents.disabled.model, 'anthropic'],
    [agents.claude.model, 'xai'],
    [`missing-${runId}`, 'anthropic'],
    ['', 'anthropic'],
    [agents.unknownVendor.model, 'unknown'],
  ];
  const { nonce, prompt } = uniquePrompt();
  for (const [model, vendor] of pairs) {
    assertRefused(await sendAiPrompt({ prompt, model, vendor }), 400, /^No enabled agent uses model ".*" of vendor ".*"$/);
  }
  assert.deepEqual(await vendorRequests(nonce), []);
});

test('refused with parameters of the wrong kind', async () => {
  const model = agents.claude.model;
  for (const params of [{ model, vendor: 'anthropic' }, { prompt: 5, model, vendor: 'anthropic' }, { prompt: '', model, vendor: 'anthropic' },
    { prompt: 'p', vendor: 'anthropic' }, { prompt: 'p', model, vendor: '' }]) {
    assertRefused(await sendAiPrompt(params), 400, /^sendAiPrompt needs "(prompt|model|vendor)" as/);
  }
});

test('refused over the size cap, relayed at the cap', needsFake, async () => {
  const over = uniquePrompt();
  const prompt = over.prompt + 'x'.repeat(promptMaxChars + 1 - over.prompt.length);
  assertRefused(await sendAiPrompt({ prompt, model: agents.claude.model, vendor: 'anthropic' }), 400,
    new RegExp(`^The prompt has ${promptMaxChars + 1} characters; the backend relays at most ${promptMaxChars}$`));
  assert.deepEqual(await vendorRequests(over.nonce), []);

  const at = uniquePrompt();
  const reply = await sendAiPrompt({ prompt: at.prompt + 'y'.repeat(promptMaxChars - at.prompt.length), model: agents.claude.model, vendor: 'anthropic' });
  assert.equal(reply.status, 200, reply.text.slice(0, 300));
  const [request] = await vendorRequests(at.nonce);
  assert.equal(request.promptLength, promptMaxChars);
});

test('an answer through anthropic', needsFake, async () => {
  const { nonce, prompt } = uniquePrompt('FAKE-VENDOR: rating 3');
  const reply = await sendAiPrompt({ prompt, model: agents.claude.model, vendor: 'anthropic' });
  assert.equal(reply.status, 200, reply.text);
  assert.deepEqual(Object.keys(reply.json), ['result']);
  assert.deepEqual(Object.keys(reply.json.result), ['text']);
  const answer = JSON.parse(/```json\n([\s\S]*?)\n```/.exec(reply.json.result.text)[1]);
  assert.equal(answer.rating, 3);
  assert.equal(answer.annotations[0].filePath, 'src/main.cpp');

  const requests = await vendorRequests(nonce);
  assert.equal(requests.length, 1);
  const [request] = requests;
  assert.equal(request.path, '/v1/messages');
  assert.equal(request.headers['x-api-key'], env.KORVALEN_FAKE_ANTHROPIC_KEY);
  assert.equal(request.headers['anthropic-version'], '2023-06-01');
  assert.equal(request.body.model, agents.claude.model);
  assert.ok(Number.isSafeInteger(request.body.max_tokens));
  assert.deepEqual(request.body.messages, [{ role: 'user', content: prompt }]);
  // Nothing of the caller's Parse session reaches the vendor.
  assert.equal(JSON.stringify(request.headers).includes(session), false);
});

test('an answer through xai, also for an agent without an enabled column', needsFake, async () => {
  for (const agent of [agents.grok, agents.noFlag]) {
    const { nonce, prompt } = uniquePrompt();
    const reply = await sendAiPrompt({ prompt, model: agent.model, vendor: 'xai' });
    assert.equal(reply.status, 200, reply.text);
    assert.match(reply.json.result.text, /```json/);
    const [request] = await vendorRequests(nonce);
    assert.equal(request.path, '/v1/chat/completions');
    assert.equal(request.headers.authorization, `Bearer ${env.KORVALEN_FAKE_XAI_KEY}`);
    assert.deepEqual(request.body.messages, [{ role: 'user', content: prompt }]);
    assert.equal(request.body.model, agent.model);
  }
});

test('a vendor rate limit answers HTTP 429', needsFake, async () => {
  for (const [agent, vendor] of [[agents.claude, 'anthropic'], [agents.grok, 'xai']]) {
    const { prompt } = uniquePrompt('FAKE-VENDOR: 429');
    const reply = await sendAiPrompt({ prompt, model: agent.model, vendor });
    assertRefused(reply, 429, new RegExp(`^${vendor} is rate limiting requests \\(429\\)`));
  }
  // The next try of the same prompt goes through once the vendor lets it.
  const { prompt } = uniquePrompt('FAKE-VENDOR: 429 first 1');
  assert.equal((await sendAiPrompt({ prompt, model: agents.claude.model, vendor: 'anthropic' })).status, 429);
  assert.equal((await sendAiPrompt({ prompt, model: agents.claude.model, vendor: 'anthropic' })).status, 200);
});

test('other vendor failures answer 400 with the vendor status', needsFake, async () => {
  const cases = [
    ['FAKE-VENDOR: status 500', /^anthropic refused the request \(500\)/],
    ['FAKE-VENDOR: status 401', /^anthropic refused the request \(401\)/],
    ['FAKE-VENDOR: invalid-body', /^anthropic sent an answer that is not JSON$/],
  ];
  for (const [line, message] of cases) {
    const { prompt } = uniquePrompt(line);
    assertRefused(await sendAiPrompt({ prompt, model: agents.claude.model, vendor: 'anthropic' }), 400, message);
  }
  // A model text that is no JSON review is still a normal answer; reading it is the client's part.
  const { prompt } = uniquePrompt('FAKE-VENDOR: malformed');
  const reply = await sendAiPrompt({ prompt, model: agents.grok.model, vendor: 'xai' });
  assert.equal(reply.status, 200);
  assert.match(reply.json.result.text, /not JSON/);
});

// Runs last: the tests above made the server log refusals and vendor failures.
test('the vendor keys and the prompts are in no log, the keys in no reply', needsFake, async () => {
  const secrets = [env.KORVALEN_FAKE_ANTHROPIC_KEY, env.KORVALEN_FAKE_XAI_KEY];
  assert.ok(secrets.every((s) => s && s.length > 16));
  const state = env.KORVALEN_BACKEND_STATE;
  const logs = ['server.log', 'fake-vendor.log'].map((f) => path.join(state, f)).filter((f) => fs.existsSync(f));
  const logDir = path.join(state, 'logs');
  if (fs.existsSync(logDir)) logs.push(...fs.readdirSync(logDir).map((f) => path.join(logDir, f)));
  assert.ok(logs.some((f) => fs.readFileSync(f, 'utf8').includes('sendAiPrompt')), 'the failures were logged');
  for (const file of logs) {
    const text = fs.readFileSync(file, 'utf8');
    for (const secret of secrets) assert.equal(text.includes(secret), false, `${file} holds a vendor key`);
    for (const nonce of sentNonces) assert.equal(text.includes(nonce), false, `${file} holds a prompt`);
  }
  for (const reply of replies) {
    for (const secret of secrets) assert.equal(reply.includes(secret), false, 'a reply holds a vendor key');
  }
});
