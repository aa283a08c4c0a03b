var CHURN_KIND = 'program';
require('churn/churn.js');
