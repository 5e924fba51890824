// Cloud code of the Korvalen backend.
'use strict';

require('./sign_up');
require('./notifications');
require('./review_access');
