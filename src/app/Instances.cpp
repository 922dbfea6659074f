/*
 * Counts up from 1 and appends each number to one process-wide list, which stays in rising order.
 */
#include "app/Instances.h"

#include <algorithm>

namespace
{
int lastInstanceNo = 0;
std::vector<int> instances;
}

namespace Instances
{
int add()
{
    instances.push_back (++lastInstanceNo);
    return lastInstanceNo;
}

void remove (int instanceNo)
{
    std::erase (instances, instanceNo);
}

const std::vector<int>& live()
{
    return instances;
}
}
