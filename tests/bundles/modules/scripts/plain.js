var plainGlobal = 'plain';
require('scripts/nested.js');
'plain done';
