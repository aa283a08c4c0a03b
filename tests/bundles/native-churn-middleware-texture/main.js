var CHURN_KIND = 'middleware-texture';
require('churn/churn.js');
