// Agent rows are written by the server only (seeds); their vendor is one of the known names.
'use strict';

const { checkEnumColumns } = require('./rules');

Parse.Cloud.beforeSave('Agent', (request) => {
  checkEnumColumns(request.object);
});
