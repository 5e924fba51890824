// parse-server answers every cloud-code error with HTTP 400 (or 404/500). The AI call
// must answer a vendor's rate limit with 429, which the client waits on and retries, so
// this sits in front of parse-server on that one function's path and gives the error
// that ai.js raises for it its own status.
'use strict';

// Parse has no error code for a rate limit; this one is unused by Parse.
const AI_RATE_LIMITED = 429;

function sendAiPromptStatus(req, res, next) {
  const json = res.json.bind(res);
  res.json = (body) => {
    if (body && body.code === AI_RATE_LIMITED && res.statusCode === 400) res.status(429);
    return json(body);
  };
  next();
}

module.exports = { AI_RATE_LIMITED, sendAiPromptStatus };
