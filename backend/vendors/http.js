// The one HTTP exchange every vendor adapter makes: a JSON POST with a time limit, whose
// failures become VendorErrors with texts fit to show a user (never a key).
'use strict';

class VendorError extends Error {
  // status: the vendor's HTTP status, or 0 when no answer came.
  constructor(message, { status = 0, rateLimited = false } = {}) {
    super(message);
    this.name = 'VendorError';
    this.status = status;
    this.rateLimited = rateLimited;
  }
}

const MAX_DETAIL = 300;

function joinUrl(baseUrl, path) {
  return baseUrl.replace(/\/+$/, '') + path;
}

// A vendor's own error text, shortened, with the key cut out should it ever be echoed.
function errorDetail(body, secret) {
  let detail = '';
  if (body && typeof body === 'object') {
    const e = body.error;
    if (typeof e === 'string') detail = e;
    else if (e && typeof e.message === 'string') detail = e.message;
    else if (typeof body.message === 'string') detail = body.message;
  }
  if (secret) detail = detail.split(secret).join('[redacted]');
  return detail.length > MAX_DETAIL ? `${detail.slice(0, MAX_DETAIL)}...` : detail;
}

async function postJson({ vendor, url, headers, body, timeoutMs, secret, fetchImpl = fetch }) {
  let response;
  try {
    response = await fetchImpl(url, {
      method: 'POST',
      headers: { 'content-type': 'application/json', ...headers },
      body: JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (err) {
    if (err && (err.name === 'TimeoutError' || err.name === 'AbortError')) {
      throw new VendorError(`${vendor} did not answer within ${timeoutMs / 1000} s`);
    }
    const cause = err && err.cause && err.cause.code ? ` (${err.cause.code})` : '';
    throw new VendorError(`Could not reach ${vendor}${cause}`);
  }

  let text;
  try {
    text = await response.text();
  } catch (err) {
    if (err && (err.name === 'TimeoutError' || err.name === 'AbortError')) {
      throw new VendorError(`${vendor} did not answer within ${timeoutMs / 1000} s`);
    }
    throw new VendorError(`The answer of ${vendor} broke off`);
  }
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }

  if (response.status === 429) {
    const detail = errorDetail(json, secret);
    throw new VendorError(`${vendor} is rate limiting requests (429)${detail ? `: ${detail}` : ''}`, {
      status: 429,
      rateLimited: true,
    });
  }
  if (response.status >= 400) {
    const detail = errorDetail(json, secret);
    throw new VendorError(`${vendor} refused the request (${response.status})${detail ? `: ${detail}` : ''}`, {
      status: response.status,
    });
  }
  if (json === undefined || json === null || typeof json !== 'object') {
    throw new VendorError(`${vendor} sent an answer that is not JSON`, { status: response.status });
  }
  return json;
}

module.exports = { VendorError, postJson, joinUrl };
