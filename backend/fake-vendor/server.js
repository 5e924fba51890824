// A local stand-in for the model vendors, for tests and for running offline. It speaks
// Anthropic's Messages API (POST /v1/messages) and xAI's chat completions
// (POST /v1/chat/completions), checks their key headers, and answers by default with a
// valid JSON review of the prompt's first file.
//
// A prompt scripts its answer with lines holding a marker (anywhere in the line, so that
// a file's content can carry it too):
//   FAKE-VENDOR: 429            answer 429, the vendor's rate limit
//   FAKE-VENDOR: 429 first N    answer 429 to the first N requests with this prompt
//   FAKE-VENDOR: status N       answer HTTP status N with the vendor's error shape
//   FAKE-VENDOR: slow MS        wait MS milliseconds before answering
//   FAKE-VENDOR: malformed      a well-formed reply whose text is no JSON review
//   FAKE-VENDOR: invalid-body   HTTP 200 with a body that is not JSON
//   FAKE-VENDOR: rating N       the default review with rating N
//   FAKE-VENDOR: reply TEXT     answer with TEXT (the rest of the line) as the model's text
//
// GET /__admin/requests?contains=TEXT lists the requests whose prompt contains TEXT
// (method, path, headers, body), so that concurrent tests each find their own.
'use strict';

const http = require('http');
const crypto = require('crypto');

const MARKER = /FAKE-VENDOR: *([^\r\n]*)/g;
const FILE_LINE = /^--- File: (.*) \([^()\n]*\) ---$/m;
const MAX_BODY_BYTES = 64 * 1024 * 1024;
const MAX_RECORDS = 200;
const MAX_RECORDED_PROMPT = 1024 * 1024;
const MAX_DELAY_MS = 10 * 60 * 1000;

function count(word, fallback) {
  const n = Number(word);
  return Number.isSafeInteger(n) && n >= 0 ? n : fallback;
}

function readScript(prompt) {
  const script = { status: 0, rateLimitFirst: 0, delayMs: 0, malformed: false, invalidBody: false, rating: 4, reply: null };
  for (const match of prompt.matchAll(MARKER)) {
    const line = match[1].trim();
    const words = line.split(/\s+/);
    switch (words[0]) {
      case '429':
        if (words[1] === 'first') script.rateLimitFirst = count(words[2], 1);
        else script.status = 429;
        break;
      case 'status': script.status = count(words[1], 500); break;
      case 'slow': script.delayMs = Math.min(count(words[1], 1000), MAX_DELAY_MS); break;
      case 'malformed': script.malformed = true; break;
      case 'invalid-body': script.invalidBody = true; break;
      case 'rating': script.rating = Number(words[1]); break;
      case 'reply': script.reply = line.slice('reply'.length).trim(); break;
      default: break;
    }
  }
  return script;
}

function reviewText(prompt, rating) {
  const file = FILE_LINE.exec(prompt);
  const annotations = file
    ? [{ filePath: file[1], lineNumber: 1, type: 'comment', body: `Fake review note on ${file[1]}.` }]
    : [];
  const answer = { annotations, summary: 'Fake review: nothing serious found.', rating };
  return `Here is the review.\n\`\`\`json\n${JSON.stringify(answer, null, 2)}\n\`\`\`\n`;
}

const vendors = {
  anthropic: {
    path: '/v1/messages',
    authorized: (req, keys) => Boolean(keys.anthropic) && req.headers['x-api-key'] === keys.anthropic,
    check(req, body) {
      if (!req.headers['anthropic-version']) return 'anthropic-version: header is required';
      if (typeof body.model !== 'string') return 'model: Field required';
      if (!Number.isSafeInteger(body.max_tokens) || body.max_tokens < 1) return 'max_tokens: Field required';
      if (!Array.isArray(body.messages) || body.messages.length === 0) return 'messages: Field required';
      return null;
    },
    prompt(body) {
      return body.messages
        .map((m) => (typeof m.content === 'string' ? m.content
          : Array.isArray(m.content) ? m.content.map((b) => (b && b.text) || '').join('') : ''))
        .join('\n');
    },
    error(status, message) {
      const type = status === 429 ? 'rate_limit_error' : status === 401 ? 'authentication_error'
        : status === 400 ? 'invalid_request_error' : 'api_error';
      return { type: 'error', error: { type, message } };
    },
    reply(body, text) {
      return {
        id: `msg_fake_${crypto.randomBytes(6).toString('hex')}`,
        type: 'message',
        role: 'assistant',
        model: body.model,
        content: [{ type: 'text', text }],
        stop_reason: 'end_turn',
        stop_sequence: null,
        usage: { input_tokens: 1, output_tokens: 1 },
      };
    },
  },
  xai: {
    path: '/v1/chat/completions',
    authorized: (req, keys) => Boolean(keys.xai) && req.headers.authorization === `Bearer ${keys.xai}`,
    check(req, body) {
      if (typeof body.model !== 'string') return 'model is required';
      if (!Array.isArray(body.messages) || body.messages.length === 0) return 'messages must not be empty';
      return null;
    },
    prompt(body) {
      return body.messages.map((m) => (typeof m.content === 'string' ? m.content : '')).join('\n');
    },
    error(status, message) {
      return { code: status === 429 ? 'Too many requests' : 'Client specified an invalid argument', error: message };
    },
    reply(body, text) {
      return {
        id: `fake-${crypto.randomBytes(6).toString('hex')}`,
        object: 'chat.completion',
        created: Math.floor(Date.now() / 1000),
        model: body.model,
        choices: [{ index: 0, message: { role: 'assistant', content: text }, finish_reason: 'stop' }],
        usage: { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 },
      };
    },
  },
};

function send(res, status, body, headers = {}) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, { 'content-type': typeof body === 'string' ? 'text/html' : 'application/json', ...headers });
  res.end(text);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new Error('too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

// keys: { anthropic, xai }, the keys the fake accepts.
function createFakeVendor(keys) {
  const records = [];
  const rateLimitCounts = new Map();

  function record(entry) {
    records.push(entry);
    if (records.length > MAX_RECORDS) records.shift();
  }

  async function handleVendor(name, req, res) {
    const vendor = vendors[name];
    const raw = await readBody(req);
    let body;
    try {
      body = JSON.parse(raw);
    } catch {
      body = undefined;
    }
    const prompt = body && typeof body === 'object' && Array.isArray(body.messages) ? vendor.prompt(body) : '';
    const recordedBody = raw.length <= MAX_RECORDED_PROMPT ? body : { truncated: true, model: body && body.model };
    record({
      vendor: name,
      method: req.method,
      path: req.url,
      headers: req.headers,
      body: recordedBody,
      prompt: prompt.slice(0, MAX_RECORDED_PROMPT),
      promptLength: prompt.length,
    });

    if (!vendor.authorized(req, keys)) return send(res, 401, vendor.error(401, 'invalid API key'));
    if (!body || typeof body !== 'object') return send(res, 400, vendor.error(400, 'body is not JSON'));
    const problem = vendor.check(req, body);
    if (problem) return send(res, 400, vendor.error(400, problem));

    const script = readScript(prompt);
    if (script.delayMs > 0) await new Promise((resolve) => setTimeout(resolve, script.delayMs));
    if (script.rateLimitFirst > 0) {
      const key = crypto.createHash('sha256').update(`${name}\n${body.model}\n${prompt}`).digest('hex');
      const seen = (rateLimitCounts.get(key) || 0) + 1;
      rateLimitCounts.set(key, seen);
      if (seen <= script.rateLimitFirst) {
        return send(res, 429, vendor.error(429, 'Rate limit reached, try again later'), { 'retry-after': '1' });
      }
    }
    if (script.status === 429) {
      return send(res, 429, vendor.error(429, 'Rate limit reached, try again later'), { 'retry-after': '1' });
    }
    if (script.status >= 400) return send(res, script.status, vendor.error(script.status, `scripted failure ${script.status}`));
    if (script.invalidBody) return send(res, 200, '<html><body>upstream proxy error</body></html>');
    let text;
    if (script.reply !== null) text = script.reply;
    else if (script.malformed) text = 'I reviewed the changes, but here are my thoughts in prose, {not JSON';
    else text = reviewText(prompt, script.rating);
    return send(res, 200, vendor.reply(body, text));
  }

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const done = (promise) => promise.catch(() => {
      if (!res.headersSent) send(res, 500, { error: 'fake vendor failure' });
      else res.destroy();
    });
    if (req.method === 'GET' && url.pathname === '/__admin/health') return send(res, 200, { ok: true });
    if (req.method === 'GET' && url.pathname === '/__admin/requests') {
      const contains = url.searchParams.get('contains') || '';
      return send(res, 200, records.filter((r) => r.prompt.includes(contains)));
    }
    if (req.method === 'POST') {
      for (const [name, vendor] of Object.entries(vendors)) {
        if (url.pathname === vendor.path) return done(handleVendor(name, req, res));
      }
    }
    return send(res, 404, { error: 'not found' });
  });
  return server;
}

module.exports = { createFakeVendor, readScript };

if (require.main === module) {
  const port = Number(process.env.KORVALEN_FAKE_VENDOR_PORT || 11337);
  const server = createFakeVendor({
    anthropic: process.env.KORVALEN_FAKE_ANTHROPIC_KEY || '',
    xai: process.env.KORVALEN_FAKE_XAI_KEY || '',
  });
  server.listen(port, '127.0.0.1', () => {
    console.log(`korvalen-fake-vendor: listening on http://127.0.0.1:${port}`);
  });
}
