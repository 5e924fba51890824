// Cloud code of the Korvalen backend.
'use strict';

require('./sign_up');
require('./users');
require('./privacy');
require('./notifications');
require('./repository_access');
require('./review_access');
require('./agents');
require('./ai');
