// A small server with the backend's last line of defence, whose routes let errors escape: the
// port it listens on goes to stdout.
'use strict';

const express = require('express');
const { trackRequest, keepServingThroughErrors } = require('../crash_guard');

// As parse-server does: a handler that ends the process, which the guard replaces.
process.on('uncaughtException', () => process.exit(3));
const errors = keepServingThroughErrors();
const app = express();
app.use(trackRequest);
app.get('/throw-in-timer', () => setTimeout(() => { throw new Error('thrown in a timer'); }, 1));
app.get('/unhandled-rejection', () => { Promise.resolve().then(() => { throw new Error('rejected'); }); });
app.get('/fine', (req, res) => res.json({ ok: true }));
const server = app.listen(0, '127.0.0.1', () => {
  errors.serving();
  process.stdout.write(`${server.address().port}\n`);
});
