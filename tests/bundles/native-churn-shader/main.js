var CHURN_KIND = 'shader';
require('churn/churn.js');
