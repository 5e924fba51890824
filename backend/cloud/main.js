// Cloud code of the Korvalen backend.
'use strict';

require('./ai');
