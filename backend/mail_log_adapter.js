// Mail adapter of the development backend: every mail becomes one JSON line {to, subject, text}
// in a local file instead of leaving the machine, so a password-reset mail can be read back.
'use strict';

const fs = require('fs');

class MailLogAdapter {
  constructor(file) {
    this.file = file;
  }

  // The server does not wait for this call, so it must never throw. The line is written
  // synchronously: by the time the request that caused the mail is answered, it is in the file.
  sendMail({ to, subject, text }) {
    try {
      const line = JSON.stringify({ to, subject, text }) + '\n';
      fs.appendFileSync(this.file, line, { mode: 0o600 });
    } catch (err) {
      console.error(`korvalen-backend: could not write mail to ${this.file}: ${err.message}`);
    }
    return Promise.resolve();
  }
}

module.exports = { MailLogAdapter };
