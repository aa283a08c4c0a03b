var CHURN_KIND = 'program-drawn';
require('churn/churn.js');
